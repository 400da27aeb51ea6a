/*
 * Database components over the loaded client: TIBDatabase holds the attachment, TIBTransaction a
 * read-only transaction on it, and TIBQuery one prepared statement with named integer parameters.
 * Transactions and queries join their database when built and leave it when destroyed. The
 * database's Close frees every query's statement and ends every transaction before it detaches,
 * and its destructor clears their back pointers so they can outlive it. A query's Open connects
 * the database, starts the transaction, prepares once, binds, executes and fetches the first row.
 */
#include "checker/uIBComponents.h"

#include "checker/Texts.h"
#include "checker/uDatabaseName.h"
#include "platform/StopSignals.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace checker {

// ---- Connection parameter block ----------------------------------------------------------------

namespace {

// Adds the tag, one length byte, then the value: "SYSDBA" becomes tag, 6 and six bytes. A longer
// value than 255 cannot be told in one byte and raises ParameterTooLong with the parameter's name.
void AddText(std::string& block, unsigned char tag, const std::string& value,
             const std::string& name) {
    if (value.size() > 255)
        throw EIBError(platform::FormatText(texts::ParameterTooLong, name.c_str()));
    block += static_cast<char>(tag);
    block += static_cast<char>(value.size());
    block += value;
}

// Adds the tag, a length of 4 and the value low byte first: 3 becomes 03 00 00 00.
void AddInteger(std::string& block, unsigned char tag, uint32_t value) {
    block += static_cast<char>(tag);
    block += static_cast<char>(4);
    for (int shift = 0; shift < 32; shift += 8)
        block += static_cast<char>((value >> shift) & 0xFF);
}

} // namespace

// Each line is "name=value". The block holds the version byte, the lines in their order, then the
// dialect, the UTF-8 file name flag, the provider and, for a server only, the timeout. Any name
// other than the three handled raises UnknownParameter.
std::string BuildConnectionBlock(const std::vector<std::string>& params, int dialect, bool embedded,
                                 int connectTimeout) {
    std::string block(1, static_cast<char>(isc_dpb_version1));
    for (const std::string& line : params) {
        const auto equals = line.find('=');
        // The name is trimmed and lower-cased, so " User_Name " matches "user_name"; the value
        // after the first "=" is kept as written, and a line without "=" gives an empty value.
        const std::string name = platform::LowerCaseAscii(platform::Trim(line.substr(0, equals)));
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        // Every text of the block is UTF-8 (isc_dpb_utf8_filename below); ours are CP1250.
        if (name == "user_name")
            AddText(block, isc_dpb_user_name, platform::Cp1250ToUtf8(value), name);
        else if (name == "password")
            AddText(block, isc_dpb_password, platform::Cp1250ToUtf8(value), name);
        else if (name == "lc_ctype")
            AddText(block, isc_dpb_lc_ctype, value, name);
        else
            throw EIBError(platform::FormatText(texts::UnknownParameter, name.c_str()));
    }
    AddInteger(block, isc_dpb_sql_dialect, static_cast<uint32_t>(dialect));
    // The flag carries a zero length: its presence alone tells the library that the texts are
    // UTF-8.
    block += static_cast<char>(isc_dpb_utf8_filename);
    block += static_cast<char>(0);
    // Pin the provider: a local file must never be reached through a server by the library's
    // fallback, and a server name must never be opened as a local file.
    AddText(block, isc_dpb_config, embedded ? "Providers=Engine12" : "Providers=Remote", "config");
    // A zero or negative timeout adds no entry.
    if (!embedded && connectTimeout > 0)
        AddInteger(block, isc_dpb_connect_timeout, static_cast<uint32_t>(connectTimeout));
    return block;
}

// ---- Named parameters --------------------------------------------------------------------------

namespace {

bool IsNameCharacter(char c) {
    // Bytes above 127, such as CP1250 letters, are never name characters, since the byte is
    // compared unsigned.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '_' ||
           c == '$';
}

} // namespace

// Replaces each ":name" outside quotes with "?" and collects the names in order, repeats included:
// "...WHERE LINKID=:LINKID" gives "...WHERE LINKID=?" and the names {"LINKID"}. A colon not
// followed by a name character stays as it is.
TParsedStatement ParseNamedParameters(const std::string& sql) {
    TParsedStatement parsed;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // Inside quotes everything is copied until the same quote character comes back, so "':x'"
        // keeps ":x"; a doubled quote closes and reopens, which keeps the text inside it.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            parsed.Text += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            parsed.Text += c;
        } else if (c == ':' && i + 1 < sql.size() && IsNameCharacter(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && IsNameCharacter(sql[end]))
                ++end;
            parsed.Names.push_back(sql.substr(i + 1, end - i - 1));
            parsed.Text += '?';
            // The loop's ++i then lands on the first character after the name.
            i = end - 1;
        } else {
            parsed.Text += c;
        }
    }
    return parsed;
}

// ---- TIBDatabase -------------------------------------------------------------------------------

TIBDatabase::TIBDatabase(std::string clientLibrary) : FClientLibrary(std::move(clientLibrary)) {}

// Close runs while the back pointers still work, so statements are freed and transactions ended;
// clearing them afterwards keeps a later query or transaction destructor from calling Leave on
// this object.
TIBDatabase::~TIBDatabase() {
    Close();
    for (TIBQuery* query : FQueries)
        query->FDatabase = nullptr;
    for (TIBTransaction* transaction : FTransactions)
        transaction->FDatabase = nullptr;
}

void TIBDatabase::SetDatabaseName(const std::string& name) {
    // An unchanged name keeps the connection; a new one closes it, so the next Open attaches the
    // new database.
    if (name == FDatabaseName)
        return;
    Close();
    FDatabaseName = name;
}

void TIBDatabase::Open() {
    if (Connected())
        return;
    // The name is resolved and the library loaded before anything else, and either failure raises
    // EIBError.
    const TDatabaseTarget target = ResolveDatabaseName(FDatabaseName);
    const TFirebirdClient& client = TFirebirdClient::Load(FClientLibrary);
    const std::string block =
        BuildConnectionBlock(FParams, FSQLDialect, target.Embedded, FConnectTimeout);
    // The attach call takes both lengths as short, so anything above 32767 bytes is refused.
    if (target.ClientName.size() > static_cast<size_t>(std::numeric_limits<short>::max()) ||
        block.size() > static_cast<size_t>(std::numeric_limits<short>::max()))
        throw EIBError(platform::FormatText(texts::ParameterTooLong, "database name"));

    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    {
        // The library installs its own SIGTERM and SIGINT handlers at its first attach; the
        // program's stay in force.
        const platform::TKeepStopSignals keep;
        client.Api().attach_database(status, static_cast<short>(target.ClientName.size()),
                                     target.ClientName.data(), &handle,
                                     static_cast<short>(block.size()), block.data());
    }
    // FClient and FHandle are set only after a successful attach, so a failed one leaves the
    // database closed; FConnectionCount counts the successful attaches.
    client.Check(status);
    FClient = &client;
    FHandle = handle;
    ++FConnectionCount;
}

void TIBDatabase::Close() noexcept {
    if (!Connected())
        return;
    // Statements are freed first and transactions ended next, both while the attachment still
    // exists.
    for (TIBQuery* query : FQueries)
        query->FreeStatement();
    for (TIBTransaction* transaction : FTransactions)
        transaction->EndForClose();
    ISC_STATUS_ARRAY status{};
    FClient->Api().detach_database(status, &FHandle);
    // A connection that failed to detach cleanly (a server gone meanwhile) is given up anyway.
    FHandle = 0;
}

void TIBDatabase::Join(TIBTransaction* transaction) {
    FTransactions.push_back(transaction);
}
void TIBDatabase::Leave(TIBTransaction* transaction) {
    // std::erase removes every occurrence; Join does not check for duplicates.
    std::erase(FTransactions, transaction);
}
void TIBDatabase::Join(TIBQuery* query) {
    FQueries.push_back(query);
}
void TIBDatabase::Leave(TIBQuery* query) {
    std::erase(FQueries, query);
}

// ---- TIBTransaction ----------------------------------------------------------------------------

TIBTransaction::TIBTransaction(TIBDatabase& database) : FDatabase(&database) {
    database.Join(this);
}

TIBTransaction::~TIBTransaction() {
    // An open transaction is rolled back before leaving the database.
    Rollback();
    if (FDatabase != nullptr)
        FDatabase->Leave(this);
}

void TIBTransaction::StartTransaction() {
    // Without a connected database this raises DatabaseClosed; an active transaction is kept as it
    // is.
    if (FDatabase == nullptr || !FDatabase->Connected())
        throw EIBError(texts::DatabaseClosed);
    if (InTransaction())
        return;
    // Read-only, read committed, record versions: sees what is committed and never waits.
    static const char parameters[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_nowait};
    ISC_STATUS_ARRAY status{};
    const TFirebirdClient& client = FDatabase->Client();
    client.Api().start_transaction(status, &FHandle, 1, FDatabase->Handle(),
                                   static_cast<unsigned short>(sizeof parameters), parameters);
    // The handle is cleared before Check raises, so a failed start leaves no handle behind.
    if (StatusFailed(status)) {
        FHandle = 0;
        client.Check(status);
    }
}

void TIBTransaction::Commit() {
    if (!InTransaction())
        throw EIBError(texts::TransactionInactive);
    ISC_STATUS_ARRAY status{};
    // The handle is cleared only after a successful commit, so a failed one leaves the transaction
    // for Rollback.
    FDatabase->Client().Api().commit_transaction(status, &FHandle);
    FDatabase->Client().Check(status);
    FHandle = 0;
}

void TIBTransaction::Rollback() noexcept {
    // Silent when there is nothing to end or no connected database; the rollback's status is
    // ignored and the handle dropped.
    if (!InTransaction() || FDatabase == nullptr || !FDatabase->Connected())
        return;
    ISC_STATUS_ARRAY status{};
    FDatabase->Client().Api().rollback_transaction(status, &FHandle);
    FHandle = 0;
}

void TIBTransaction::EndForClose() noexcept {
    if (!InTransaction())
        return;
    ISC_STATUS_ARRAY status{};
    // A failed commit is followed by a rollback, and the handle is dropped either way, since Close
    // detaches next.
    FDatabase->Client().Api().commit_transaction(status, &FHandle);
    if (StatusFailed(status))
        FDatabase->Client().Api().rollback_transaction(status, &FHandle);
    FHandle = 0;
}

// ---- TIBParam ----------------------------------------------------------------------------------

void TIBParam::SetAsInteger(int32_t value) {
    FValue = value;
    FNull = false;
}

// ---- TIBQuery ----------------------------------------------------------------------------------

// An XSQLDA with room for a given number of columns or parameters, and the buffers it points at.
class TIBQuery::TDescriptor {
public:
    explicit TDescriptor(int count) { Resize(count); }

    void Resize(int count) {
        // At least one entry, so a statement with no columns or parameters still gets a valid
        // descriptor.
        count = std::max(count, 1);
        const size_t bytes = XSQLDA_LENGTH(count);
        // Storage is counted in max_align_t units, rounded up: 100 bytes with 16-byte units take
        // 7. assign zeroes it, so version and sqln are set again after each resize.
        FStorage.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
        Get()->version = SQLDA_VERSION1;
        Get()->sqln = static_cast<ISC_SHORT>(count);
    }

    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(FStorage.data()); }
    // sqld is how many entries the library described, sqln how many the descriptor has room for.
    int Described() { return Get()->sqld; }
    int Allocated() { return Get()->sqln; }

    // Gives every described column a data area as long as the library says, and a null flag.
    void AllocateColumns() {
        const int count = Described();
        FBuffers.assign(static_cast<size_t>(count), {});
        FFlags.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            XSQLVAR& column = Get()->sqlvar[i];
            auto& buffer = FBuffers[static_cast<size_t>(i)];
            // Each column gets sqllen bytes plus two, room for a varying column's length word,
            // rounded up to whole units; a negative sqllen counts as 0.
            buffer.resize((static_cast<size_t>(std::max<ISC_SHORT>(column.sqllen, 0)) + 2 +
                           sizeof(std::max_align_t) - 1) /
                          sizeof(std::max_align_t));
            // The pointers go into the buffers just assigned, so they stay valid until the next
            // AllocateColumns.
            column.sqldata = reinterpret_cast<ISC_SCHAR*>(buffer.data());
            column.sqlind = &FFlags[static_cast<size_t>(i)];
        }
    }

    // Binds every described parameter as a nullable 32-bit integer; the library converts it to
    // the column's own type.
    void BindIntegers(const std::vector<const TIBParam*>& values) {
        // Pointers into FIntegers and FFlags are taken only after both are sized, so they stay
        // valid until the next bind. Prepare has checked that the parameter count equals the
        // descriptor's, so every index fits.
        FIntegers.assign(values.size(), 0);
        FFlags.assign(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            XSQLVAR& parameter = Get()->sqlvar[i];
            FIntegers[i] = values[i]->AsInteger();
            FFlags[i] = values[i]->IsNull() ? -1 : 0;
            // The odd type marks the parameter nullable, so the library reads its flag, -1 meaning
            // null.
            parameter.sqltype = SQL_LONG + 1;
            parameter.sqlscale = 0;
            parameter.sqlsubtype = 0;
            parameter.sqllen = sizeof(int32_t);
            parameter.sqldata = reinterpret_cast<ISC_SCHAR*>(&FIntegers[i]);
            parameter.sqlind = &FFlags[i];
        }
    }

private:
    std::vector<std::max_align_t> FStorage;
    std::vector<std::vector<std::max_align_t>> FBuffers;
    std::vector<ISC_SHORT> FFlags;
    std::vector<int32_t> FIntegers;
};

TIBQuery::TIBQuery(TIBDatabase& database, TIBTransaction& transaction)
    : FDatabase(&database), FTransaction(&transaction) {
    database.Join(this);
}

TIBQuery::~TIBQuery() {
    FreeStatement();
    if (FDatabase != nullptr)
        FDatabase->Leave(this);
}

void TIBQuery::SetSQL(const std::string& sql) {
    // An unchanged text keeps the prepared statement and the parameter values.
    if (sql == FSQL)
        return;
    FreeStatement();
    FSQL = sql;
    TParsedStatement parsed = ParseNamedParameters(sql);
    FPreparedText = std::move(parsed.Text);
    FPlaceholders = std::move(parsed.Names);
    FParams.clear();
    // One parameter per distinct name, compared without ASCII case: ":A" and ":a" share one
    // parameter. The old parameters and their values are dropped.
    for (const std::string& name : FPlaceholders) {
        const bool known = std::any_of(FParams.begin(), FParams.end(), [&](const auto& p) {
            return platform::SameTextAscii(p->Name(), name);
        });
        if (!known)
            FParams.push_back(std::make_unique<TIBParam>(name));
    }
}

TIBParam& TIBQuery::ParamByName(const std::string& name) {
    // Names are compared without ASCII case; an unknown name raises ParameterMissing.
    for (const auto& param : FParams)
        if (platform::SameTextAscii(param->Name(), name))
            return *param;
    throw EIBError(platform::FormatText(texts::ParameterMissing, name.c_str()));
}

void TIBQuery::Open() {
    // Closing first lets a query be opened again for the next set of values.
    Close();
    if (FDatabase == nullptr || FTransaction == nullptr)
        throw EIBError(texts::DatabaseClosed);
    FDatabase->Open();
    FTransaction->StartTransaction();
    // The statement is prepared only once per text; SetSQL and FreeStatement clear it.
    if (FStatement == 0)
        Prepare();
    Bind();

    const TFirebirdClient& client = FDatabase->Client();
    ISC_STATUS_ARRAY status{};
    client.Api().dsql_execute(status, FTransaction->Handle(), &FStatement, SQLDA_VERSION1,
                              FInput->Get());
    client.Check(status);
    // FQueryCount counts the successful executes.
    ++FDatabase->FQueryCount;
    FActive = true;
    const ISC_STATUS fetched =
        client.Api().dsql_fetch(status, &FStatement, SQLDA_VERSION1, FOutput->Get());
    // Status 100 means no row, so Eof is set; any other non-zero fetch closes the cursor before
    // raising.
    if (fetched != 0 && fetched != 100) {
        Close();
        client.Check(status);
    }
    FEof = fetched == 100;
}

void TIBQuery::Close() noexcept {
    // DSQL_close ends the cursor but keeps the prepared statement for the next Open.
    if (FActive && FStatement != 0 && FDatabase != nullptr && FDatabase->Connected()) {
        ISC_STATUS_ARRAY status{};
        FDatabase->Client().Api().dsql_free_statement(status, &FStatement, DSQL_close);
    }
    FActive = false;
    FEof = true;
}

void TIBQuery::Prepare() {
    const TFirebirdClient& client = FDatabase->Client();
    const TFirebirdApi& api = client.Api();
    ISC_STATUS_ARRAY status{};
    // The output descriptor starts with room for one column. When the statement has more, say 3,
    // it is resized to 3 and described again. The input descriptor is sized to the placeholders,
    // and a different count from the library raises ParameterCount, giving the library's count
    // first and the text's second.
    api.dsql_allocate_statement(status, FDatabase->Handle(), &FStatement);
    client.Check(status);
    try {
        FOutput = std::make_unique<TDescriptor>(1);
        const auto dialect = static_cast<unsigned short>(FDatabase->SQLDialect());
        api.dsql_prepare(status, FTransaction->Handle(), &FStatement, 0, FPreparedText.c_str(),
                         dialect, FOutput->Get());
        client.Check(status);
        if (FOutput->Described() > FOutput->Allocated()) {
            FOutput->Resize(FOutput->Described());
            api.dsql_describe(status, &FStatement, SQLDA_VERSION1, FOutput->Get());
            client.Check(status);
        }
        FOutput->AllocateColumns();

        FInput = std::make_unique<TDescriptor>(static_cast<int>(FPlaceholders.size()));
        api.dsql_describe_bind(status, &FStatement, SQLDA_VERSION1, FInput->Get());
        client.Check(status);
        if (FInput->Described() != static_cast<int>(FPlaceholders.size()))
            throw EIBError(platform::FormatText(texts::ParameterCount, FInput->Described(),
                                                static_cast<int>(FPlaceholders.size())));
    } catch (...) {
        // Any failure drops the statement, so the next Open prepares it from scratch.
        FreeStatement();
        throw;
    }
}

void TIBQuery::Bind() {
    std::vector<const TIBParam*> values;
    values.reserve(FPlaceholders.size());
    // One value per placeholder in order, so a repeated name binds the same parameter at each of
    // its positions.
    for (const std::string& name : FPlaceholders)
        values.push_back(&ParamByName(name));
    FInput->BindIntegers(values);
}

void TIBQuery::FreeStatement() noexcept {
    if (FStatement != 0 && FDatabase != nullptr && FDatabase->Connected()) {
        ISC_STATUS_ARRAY status{};
        // DSQL_drop frees the statement handle itself.
        FDatabase->Client().Api().dsql_free_statement(status, &FStatement, DSQL_drop);
    }
    // The fields are reset even when no call was made, so the next Open prepares again.
    FStatement = 0;
    FActive = false;
    FEof = true;
}

} // namespace checker
