// The checker's main window: the list of installations found on the workstation, the update
// notes below it and the command buttons. It owns the manifest document of every check and the
// database components of the evaluation. The check runs at the first activation and on
// "Verzió ellenőrzés újra".
#pragma once

#include "checker/uIBComponents.h"
#include "checker/uInstallationRow.h"
#include "checker/uInstallationSearch.h"
#include "checker/uManifestEvaluation.h"
#include "platform/Component.h"
#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TAdvXML;
class TWebBrowser;
class Tfrmfindfile;

class Tfrmmain : public QWidget,
                 private checker::IInstallationList,
                 private checker::IInstallationInspector {
public:
    // `programFile` is the checker's own program file as a Windows path; its folder holds the
    // manifest, the notes page, the report template and the installer. Empty: the running
    // program (ModuleFileName). Raises ESettingsError when the settings it works with cannot
    // be used (see platform::Setting), before it shows anything.
    explicit Tfrmmain(std::string programFile = {}, QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // Event handlers, named after their control and event.
    void FormCreate(QObject* Sender);
    // The check. Sender is the window at the first activation, which warns first; none from the
    // re-check.
    void FormActivate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ListView1SelectItem(QObject* Sender, QTreeWidgetItem* Item, bool Selected);
    void ListView1DblClick(QObject* Sender);
    // The other buttons' commands: the update (download, then the installer started), the
    // download alone, the manifest's self-update, the report export and the report opened.
    void BitBtn1Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button3Click(QObject* Sender);

    // Searches one folder and its subfolders into the list; only inside a check, whose dialog
    // it reports to (outside one it does nothing).
    void ScanFolder(const std::string& Path);
    // The manifest evaluation of one installation, on the window's manifest and database.
    void CheckInstallation(const std::string& DatabaseName, const std::string& ClientVersion,
                           checker::TSubItems& SubItems) override;

    // The folder of the checker's program file, with a trailing backslash.
    std::string CheckerFolder() const;
    // The rows of the list, in list order, and the selected one (none when nothing is selected).
    int RowCount() const;
    const checker::TInstallationRow& Row(int index) const;
    const checker::TInstallationRow* SelectedRow() const;
    // True while a check runs; a second one is not started meanwhile.
    bool Checking() const { return FChecking; }
    // How often the search hands the waiting messages over (see TMessagePacer); zero: after every
    // folder entry, as a test that acts from inside the walk needs on any machine.
    void SetSearchPacing(std::chrono::steady_clock::duration interval) { FSearchPacing = interval; }

    // The form's components; the object names equal the component names.
    QTreeWidget* ListView1;
    QSplitter* Splitter1;
    QPlainTextEdit* Memo1;
    TWebBrowser* WebBrowser1;
    QWidget* Panel1;
    QPushButton* BitBtn1;
    QPushButton* button4;
    QPushButton* BitBtn2;
    QPushButton* button2;
    QPushButton* Button3;
    QPushButton* Button1;
    QFileDialog* SaveDialog1;
    checker::TIBDatabase IBDatabase1;
    checker::TIBTransaction IBTransaction1;
    checker::TIBQuery IBQuery1;

    // The search dialog of the current check; it is released when the check ends.
    QPointer<Tfrmfindfile> FFindForm;
    // The manifest of the latest check. Every check loads a new document owned by the window;
    // earlier ones live until the window goes, so the Dir nodes attached to rows stay valid.
    TAdvXML* FManifest = nullptr;
    // The last exported report.
    std::string FLastReport;

protected:
    bool event(QEvent* event) override;

private:
    void CreateList();
    void CreateNotesPane();
    void CreateButtonBar();
    void SetUpDatabase();
    void SetUpSaveDialog();
    void ConnectHandlers();
    QPushButton* AddButton(const char* name, const char* caption, int left, int width);

    void ClearRows();
    void LoadManifest();
    void FillNotesPane();
    void DriveWalk();
    checker::TInstallationSearch Search();
    void FinishCheck();
    void SelectionChanged(const QList<QTreeWidgetItem*>& deselected,
                          const QList<QTreeWidgetItem*>& selected);

    // checker::IInstallationList
    checker::TInstallationRow& AddRow() override;
    void RowDone(checker::TInstallationRow& row) override;
    // checker::IInstallationInspector (the version and database name readers are the search's)
    void ReadRegistration(const std::string& ArchivePath, checker::TSubItems& SubItems) override;

    std::string FProgramFile;
    QStackedWidget* FNotesPane;
    // Owner of every manifest document the window loaded.
    std::unique_ptr<platform::TComponent, platform::TComponentDeleter> FDocuments;
    checker::TManifestEvaluation FEvaluation;
    // The setting PackagePassphrase, which deciphers every installation's registration record.
    std::string FPackagePassphrase;
    std::chrono::steady_clock::duration FSearchPacing = platform::TMessagePacer::DefaultInterval;
    bool FActivatePending = true;
    bool FChecking = false;
    bool FClearing = false;
};
