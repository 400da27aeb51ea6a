#include "checker/ufrmmain.h"

#include "checker/Texts.h"
#include "checker/uManifestUpdate.h"
#include "checker/uPackageDownload.h"
#include "checker/uRegistrationRecord.h"
#include "checker/uReportExport.h"
#include "checker/ufrmdownload.h"
#include "checker/ufrmprocess.h"
#include "checker/ufrmsavedialog.h"
#include "gui/FormFont.h"
#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "platform/StopSignals.h"
#include "platform/Text.h"
#include "support/qvFileVersion.h"
#include "support/uAdvXML.h"
#include "support/uDirsIni.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace texts = checker::texts;

namespace {

// A list item that carries its installation row; the columns show the row's sub-items, column
// k + 1 showing sub-item k.
class TListItem : public QTreeWidgetItem {
public:
    checker::TInstallationRow Row;

    void Refresh() {
        setText(0, ToQString(Row.Caption));
        const int columns = treeWidget() ? treeWidget()->columnCount() : 0;
        for (int i = 0; i < Row.SubItems.Count() && i + 1 < columns; ++i)
            setText(i + 1, ToQString(Row.SubItems.Strings(i)));
    }
};

TListItem* AsListItem(QTreeWidgetItem* item) {
    return static_cast<TListItem*>(item);
}

struct TColumn {
    const char* Caption;
    int Width;
};

// The list's columns: the item caption, then the nine sub-items. "Cím" takes the width the
// others leave; "Url" is held at 1 and "file" starts closed.
constexpr TColumn ListColumns[] = {
    {"", 20},
    {texts::ColumnClientVersion, 65},
    {texts::ColumnConfigVersion, 80},
    {texts::ColumnMessage, 240},
    {texts::ColumnUrl, 1},
    {texts::ColumnFolder, 100},
    {texts::ColumnSerialNo, 100},
    {texts::ColumnCompany, 200},
    {texts::ColumnCompanyAddress, 100},
    {texts::ColumnFile, 0},
};
constexpr int UrlColumn = 4;
constexpr int CompanyAddressColumn = 8;

// The pictures of the two visible commands, drawn at 16 x 16.
QIcon ExecuteIcon() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 0));
    painter.drawRect(6, 1, 4, 7);
    painter.drawPolygon(QPolygon({QPoint(2, 8), QPoint(14, 8), QPoint(8, 14)}));
    painter.setBrush(QColor(64, 64, 64));
    painter.drawRect(1, 14, 14, 2);
    return QIcon(picture);
}

QIcon RecheckIcon() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 100, 0), 1));
    painter.setBrush(QColor(80, 200, 80));
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(8, 8, 8, 3);
    painter.drawLine(8, 8, 11, 8);
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    painter.drawLine(3, 9, 6, 13);
    painter.drawLine(6, 13, 14, 3);
    return QIcon(picture);
}

constexpr int ListHeight = 161;

// The bar between the list and the notes pane: 2 high and black, with the up-down cursor. It is
// painted here rather than through a style sheet, which would stop the list and the notes pane
// from taking the form's font.
class TBlackSplitterHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    // A handle this thin reaches a pixel into its neighbours to be easier to grab; only its
    // contents are the bar.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(contentsRect(), Qt::black); }
};

class TBlackSplitter : public QSplitter {
public:
    explicit TBlackSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {}

protected:
    QSplitterHandle* createHandle() override {
        return new TBlackSplitterHandle(orientation(), this);
    }
};

// The manifest's notes text as the memo shows it: every "\n", in either letter case, is a line
// break.
std::string NotesTextLines(const std::string& notes) {
    return platform::ReplaceAll(notes, "\\n", "\r\n", true);
}

} // namespace

Tfrmmain::Tfrmmain(std::string programFile, QWidget* parent)
    : QWidget(parent), IBDatabase1(platform::Setting("DatabaseClientLibrary")),
      IBTransaction1(IBDatabase1), IBQuery1(IBDatabase1, IBTransaction1),
      FProgramFile(std::move(programFile)), FDocuments(new platform::TComponent(nullptr)),
      FEvaluation(IBDatabase1, IBQuery1) {
    setObjectName("frmmain");
    setWindowTitle(ToQString(texts::MainWindowCaption));
    setFont(FormFont());
    resize(862, 386);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Splitter1 = new TBlackSplitter(this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(2);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);
    CreateList();
    CreateNotesPane();
    CreateButtonBar();
    layout->addWidget(Panel1);
    // The splitter shares out its own height, not the window's: the list gets 161 of it when the
    // sizes add up to what the splitter has between the top and the button bar.
    const int splitterHeight = height() - Panel1->height() - Splitter1->handleWidth();
    Splitter1->setSizes({ListHeight, splitterHeight - ListHeight});
    // A resized window changes the notes pane alone; the list keeps its height.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Read once here, not per installation: a passphrase the search cannot use is said at the
    // start instead of ending a drive's search unseen.
    FPackagePassphrase = platform::Setting("PackagePassphrase");
    SetUpDatabase();
    SetUpSaveDialog();
    ConnectHandlers();
    platform::RunGuarded([this] { FormCreate(this); });
}

Tfrmmain::~Tfrmmain() {
    FormDestroy(this);
    // The rows point into the manifest documents, which go with FDocuments after this.
    FClearing = true;
    ListView1->clear();
    if (FFindForm)
        delete FFindForm.data();
}

void Tfrmmain::CreateList() {
    ListView1 = new QTreeWidget(Splitter1);
    ListView1->setObjectName("ListView1");
    ListView1->setColumnCount(std::size(ListColumns));
    QStringList captions;
    for (const TColumn& column : ListColumns)
        captions << ToQString(column.Caption);
    ListView1->setHeaderLabels(captions);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = ListView1->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ListView1->setPalette(palette);
    QHeaderView* header = ListView1->header();
    header->setFont(font());
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    for (int i = 0; i < static_cast<int>(std::size(ListColumns)); ++i)
        header->resizeSection(i, ListColumns[i].Width);
    header->setSectionResizeMode(UrlColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(CompanyAddressColumn, QHeaderView::Stretch);
    Splitter1->addWidget(ListView1);
}

void Tfrmmain::CreateNotesPane() {
    // The memo and the browser share the pane; the one brought to front is the one shown.
    FNotesPane = new QStackedWidget(Splitter1);
    FNotesPane->setObjectName("NotesPane");
    Memo1 = new QPlainTextEdit(FNotesPane);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WebBrowser1 = new TWebBrowser(platform::Shell(), FNotesPane);
    WebBrowser1->setObjectName("WebBrowser1");
    FNotesPane->addWidget(Memo1);
    FNotesPane->addWidget(WebBrowser1);
    FNotesPane->setCurrentWidget(WebBrowser1);
    Splitter1->addWidget(FNotesPane);
}

QPushButton* Tfrmmain::AddButton(const char* name, const char* caption, int left, int width) {
    auto* button = new QPushButton(ToQString(caption), Panel1);
    button->setObjectName(name);
    button->setGeometry(left, 0, width, 25);
    button->setAutoDefault(false);
    return button;
}

void Tfrmmain::CreateButtonBar() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(25);
    QFont bold = font();
    bold.setBold(true);
    Panel1->setFont(bold);
    BitBtn1 = AddButton("BitBtn1", texts::ExecuteUpdateCaption, 0, 225);
    BitBtn1->setIcon(ExecuteIcon());
    button4 = AddButton("button4", texts::DownloadUpdateCaption, 232, 201);
    BitBtn2 = AddButton("BitBtn2", texts::SelfUpdateCaption, 440, 145);
    button2 = AddButton("button2", texts::RecheckCaption, 592, 161);
    button2->setIcon(RecheckIcon());
    Button3 = AddButton("Button3", texts::DetailedReportCaption, 688, 33);
    Button1 = AddButton("Button1", texts::ExportReportCaption, 712, 33);
    // Nothing in the program shows these four.
    for (QPushButton* hidden : {button4, BitBtn2, Button3, Button1})
        hidden->setVisible(false);
    QWidget::setTabOrder(ListView1, Memo1);
    QWidget::setTabOrder(Memo1, WebBrowser1);
    QWidget::setTabOrder(WebBrowser1, Button1);
    QWidget::setTabOrder(Button1, Button3);
    QWidget::setTabOrder(Button3, BitBtn1);
    QWidget::setTabOrder(BitBtn1, button4);
    QWidget::setTabOrder(button4, button2);
    QWidget::setTabOrder(button2, BitBtn2);
}

void Tfrmmain::SetUpDatabase() {
    IBDatabase1.Params() = {
        std::string("user_name=") + platform::Setting("DatabaseUser"),
        std::string("password=") + platform::Setting("DatabasePassword"),
        std::string("lc_ctype=") + texts::DatabaseCharacterSet,
    };
    IBDatabase1.SetSQLDialect(3);
}

void Tfrmmain::SetUpSaveDialog() {
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("html"));
    SaveDialog1->selectFile(ToQString(texts::ReportFileName));
    SaveDialog1->setNameFilter(QStringLiteral("html (*.html)"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveDialog1->setSizeGripEnabled(true);
}

void Tfrmmain::ConnectHandlers() {
    auto guarded = [this](void (Tfrmmain::*handler)(QObject*), QObject* sender) {
        return [this, handler, sender] {
            platform::RunGuarded([this, handler, sender] { (this->*handler)(sender); });
        };
    };
    connect(BitBtn1, &QPushButton::clicked, this, guarded(&Tfrmmain::BitBtn1Click, BitBtn1));
    connect(button4, &QPushButton::clicked, this, guarded(&Tfrmmain::Button4Click, button4));
    connect(BitBtn2, &QPushButton::clicked, this, guarded(&Tfrmmain::BitBtn2Click, BitBtn2));
    connect(button2, &QPushButton::clicked, this, guarded(&Tfrmmain::Button2Click, button2));
    connect(Button3, &QPushButton::clicked, this, guarded(&Tfrmmain::Button3Click, Button3));
    connect(Button1, &QPushButton::clicked, this, guarded(&Tfrmmain::Button1Click, Button1));
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            guarded(&Tfrmmain::ListView1DblClick, ListView1));
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                QList<QTreeWidgetItem*> gone, come;
                for (const QModelIndex& index : deselected.indexes())
                    if (index.column() == 0)
                        gone << ListView1->topLevelItem(index.row());
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0)
                        come << ListView1->topLevelItem(index.row());
                SelectionChanged(gone, come);
            });
}

bool Tfrmmain::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The check runs once, at the first activation, from the message loop right after it.
    if (event->type() == QEvent::WindowActivate && FActivatePending) {
        FActivatePending = false;
        QMetaObject::invokeMethod(
            this, [this] { platform::RunGuarded([this] { FormActivate(this); }); },
            Qt::QueuedConnection);
    }
    return handled;
}

// ---- The check ----------------------------------------------------------------------------

void Tfrmmain::FormCreate(QObject* Sender) {
    if (FProgramFile.empty())
        FProgramFile = platform::ModuleFileName();
    TqvFileVersion version;
    if (version.ReadFromFile(FProgramFile))
        setWindowTitle(ToQString(texts::MainWindowCaption + version.CaptionSuffix()));
}

void Tfrmmain::FormActivate(QObject* Sender) {
    // Later activations do nothing; the re-check button starts every further check.
    FActivatePending = false;
    // A check pressed for inside the running one would empty the list and drop the manifest
    // under the running search: it is not started.
    if (FChecking)
        return;
    FChecking = true;
    button2->setEnabled(false);
    struct TFinalSteps {
        Tfrmmain& Form;
        ~TFinalSteps() { Form.FinishCheck(); }
    } finalSteps{*this};
    if (Sender)
        platform::Dialogs().ShowMessage(texts::CloseProgramsWarning);
    ClearRows();
    FFindForm = new Tfrmfindfile(this);
    FManifest = new TAdvXML(FDocuments.get());
    LoadManifest();
    FillNotesPane();
    DriveWalk();
}

void Tfrmmain::ClearRows() {
    FClearing = true;
    ListView1->clear();
    FClearing = false;
}

void Tfrmmain::LoadManifest() {
    FManifest->LoadFromFile(CheckerFolder() + texts::ManifestFile);
}

void Tfrmmain::FillNotesPane() {
    const std::string page = CheckerFolder() + texts::NotesPageFile;
    if (platform::FileExists(page)) {
        FNotesPane->setCurrentWidget(WebBrowser1);
        WebBrowser1->Navigate(page);
    } else if (FManifest->HasTag(texts::NotesElement)) {
        const std::string lines =
            NotesTextLines(FManifest->TagByName(texts::NotesElement)->GetValue());
        Memo1->setPlainText(ToQString(platform::ReplaceAll(lines, "\r\n", "\n")));
        FNotesPane->setCurrentWidget(Memo1);
    }
}

checker::TInstallationSearch Tfrmmain::Search() {
    return checker::TInstallationSearch(*this, *this, *FFindForm,
                                        platform::TMessagePacer(FSearchPacing));
}

void Tfrmmain::DriveWalk() {
    Search().DriveWalk(platform::GetLogicalDriveStrings());
}

void Tfrmmain::FinishCheck() {
    if (FFindForm) {
        FFindForm->hide();
        FFindForm->deleteLater();
    }
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    button2->setEnabled(true);
    FChecking = false;
}

void Tfrmmain::Button2Click(QObject* Sender) {
    if (FChecking)
        return;
    FormActivate(nullptr);
    BitBtn1->setEnabled(true);
}

void Tfrmmain::ScanFolder(const std::string& Path) {
    // The search belongs to a check, whose dialog shows where it is and takes the cancel.
    if (!FFindForm)
        return;
    Search().ScanFolder(Path);
}

void Tfrmmain::CheckInstallation(const std::string& DatabaseName, const std::string& ClientVersion,
                                 checker::TSubItems& SubItems) {
    FEvaluation.SetManifest(FManifest);
    FEvaluation.CheckInstallation(DatabaseName, ClientVersion, SubItems);
}

void Tfrmmain::ReadRegistration(const std::string& ArchivePath, checker::TSubItems& SubItems) {
    checker::TRegistrationReader reader(FPackagePassphrase);
    reader.ReadRegistration(ArchivePath, SubItems);
}

// ---- The list -----------------------------------------------------------------------------

checker::TInstallationRow& Tfrmmain::AddRow() {
    auto* item = new TListItem;
    ListView1->addTopLevelItem(item);
    return item->Row;
}

void Tfrmmain::RowDone(checker::TInstallationRow& row) {
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i) {
        TListItem* item = AsListItem(ListView1->topLevelItem(i));
        if (&item->Row == &row) {
            item->Refresh();
            return;
        }
    }
}

int Tfrmmain::RowCount() const {
    return ListView1->topLevelItemCount();
}

const checker::TInstallationRow& Tfrmmain::Row(int index) const {
    return AsListItem(ListView1->topLevelItem(index))->Row;
}

const checker::TInstallationRow* Tfrmmain::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    return selected.isEmpty() ? nullptr : &AsListItem(selected.front())->Row;
}

void Tfrmmain::SelectionChanged(const QList<QTreeWidgetItem*>& deselected,
                                const QList<QTreeWidgetItem*>& selected) {
    if (FClearing)
        return;
    // The row that loses the selection is told first; the newly selected row decides.
    for (QTreeWidgetItem* item : deselected)
        ListView1SelectItem(ListView1, item, false);
    for (QTreeWidgetItem* item : selected)
        ListView1SelectItem(ListView1, item, true);
}

void Tfrmmain::ListView1SelectItem(QObject* Sender, QTreeWidgetItem* Item, bool Selected) {
    if (!Item)
        return;
    const checker::TSubItems& subItems = AsListItem(Item)->Row.SubItems;
    const bool hasAddress = subItems.Count() > checker::siDownloadAddress &&
                            !subItems.Strings(checker::siDownloadAddress).empty();
    button4->setEnabled(hasAddress);
}

void Tfrmmain::ListView1DblClick(QObject* Sender) {}

std::string Tfrmmain::CheckerFolder() const {
    return platform::ExtractFilePath(FProgramFile);
}

// ---- End of the window ----------------------------------------------------------------------

void Tfrmmain::FormDestroy(QObject* Sender) {
    try {
        platform::DeleteFile(texts::TemporaryReportFile);
    } catch (...) {
        // No drive C:, or no such file: nothing to clean up.
    }
}

// ---- The commands of the other buttons --------------------------------------------------------
// The package download (BitBtn1Click, Button4Click), the manifest self-update (BitBtn2Click) and
// the report export (Button1Click, Button3Click); their logic lives in uPackageDownload,
// uManifestUpdate and uReportExport.

namespace {

// The list's rows as the report shows them, in list order.
std::vector<checker::TReportRowValues> ReportRowsOf(const Tfrmmain& window) {
    std::vector<checker::TReportRowValues> rows;
    for (int i = 0; i < window.RowCount(); ++i)
        rows.push_back(checker::ReportValuesOf(window.Row(i)));
    return rows;
}

// The report export as the window runs it: SaveDir in the settings file, the program's shell.
checker::TReportExport ReportExportOf(const Tfrmmain& window) {
    return checker::TReportExport(window.CheckerFolder(),
                                  {checker::ReadSaveDir, checker::WriteSaveDir, platform::Shell()});
}

// A transfer of a checker that took a stop signal is given up: the program ends once the step
// is over, and the failure is the stop's own, not one to show.
bool StopSignalCame() {
    return platform::StopSignalCaught() != 0;
}

// The download as the window runs it: the program's dialogs and shell, its own download dialog.
checker::TPackageDownload PackageDownloadOf(Tfrmmain& window) {
    checker::TPackageDownload download(
        window.CheckerFolder(),
        {WriteUpdateDir, DownloadDialogsOwnedBy(&window), platform::Dialogs(), platform::Shell()});
    download.SetGiveUp(StopSignalCame);
    return download;
}

} // namespace

void Tfrmmain::BitBtn1Click(QObject* Sender) {
    BitBtn1->setEnabled(false);
    std::optional<checker::TDownloadSource> source;
    if (const checker::TInstallationRow* row = SelectedRow())
        source = checker::DownloadSourceOf(*row);
    checker::RunUpdateCommand(source, PackageDownloadOf(*this), [this] { IBDatabase1.Close(); });
}

void Tfrmmain::Button4Click(QObject* Sender) {
    const checker::TInstallationRow* row = SelectedRow();
    if (!row)
        return;
    const checker::TDownloadSource source = checker::DownloadSourceOf(*row);
    PackageDownloadOf(*this).Download(source);
}

void Tfrmmain::BitBtn2Click(QObject* Sender) {
    if (checker::UpdateManifest(
            FManifest, CheckerFolder(), [] { return platform::Setting("ManifestAddress"); },
            platform::Dialogs(), StopSignalCame))
        QCoreApplication::quit();
}

void Tfrmmain::Button1Click(QObject* Sender) {
    TQtReportSaveDialog dialog(SaveDialog1);
    ReportExportOf(*this).Export(ReportRowsOf(*this), dialog, Sender != nullptr, FLastReport);
}

void Tfrmmain::Button3Click(QObject* Sender) {
    TQtReportSaveDialog dialog(SaveDialog1);
    ReportExportOf(*this).ExportAndOpen(ReportRowsOf(*this), dialog, FLastReport);
}
