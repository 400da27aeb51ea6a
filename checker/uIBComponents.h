// The checker's database components: a connection, a transaction and a query over the Firebird
// client library, standing in for IBDatabase1, IBTransaction1 and IBQuery1 of the main window.
// The window keeps one of each for every evaluation; the query connects the database and starts
// the transaction when it is first opened, and closing the database ends both.
#pragma once

#include "checker/uFirebirdClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace checker {

class TIBTransaction;
class TIBQuery;

class TIBDatabase {
public:
    // `clientLibrary` names the client library (setting DatabaseClientLibrary); it is loaded by
    // the first connection, so a missing library fails that connection and nothing before it.
    explicit TIBDatabase(std::string clientLibrary);
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    // Setting another name closes an open connection first.
    void SetDatabaseName(const std::string& name);

    // Connection parameters, one "name=value" line each: user_name, password, lc_ctype. There
    // is no login dialog: a refused login is an error of the connection.
    std::vector<std::string>& Params() { return FParams; }

    int SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(int dialect) { FSQLDialect = dialect; }

    // Connects; raises EIBError (empty name, missing library, refused login, unreachable server,
    // missing file). Does nothing when connected.
    void Open();
    // Frees the statements of the queries, ends the transactions and disconnects. Never raises:
    // it runs on every way out of an evaluation.
    void Close() noexcept;
    bool Connected() const { return FHandle != 0; }

    // Connections made and queries opened since creation (the benchmark reports them).
    int64_t ConnectionCount() const { return FConnectionCount; }
    int64_t QueryCount() const { return FQueryCount; }

    // Only while connected.
    const TFirebirdClient& Client() const { return *FClient; }
    isc_db_handle* Handle() { return &FHandle; }

private:
    friend class TIBTransaction;
    friend class TIBQuery;
    void Join(TIBTransaction* transaction);
    void Leave(TIBTransaction* transaction);
    void Join(TIBQuery* query);
    void Leave(TIBQuery* query);

    std::string FClientLibrary;
    std::string FDatabaseName;
    std::vector<std::string> FParams;
    int FSQLDialect = 3;
    // How long a connection to a server may take before it counts as unreachable, in seconds
    // (0 would be the client library's own default, three minutes, for every entry that tries
    // again).
    int FConnectTimeout = 15;
    const TFirebirdClient* FClient = nullptr;
    isc_db_handle FHandle = 0;
    std::vector<TIBTransaction*> FTransactions;
    std::vector<TIBQuery*> FQueries;
    int64_t FConnectionCount = 0;
    int64_t FQueryCount = 0;
};

// A read-only transaction: the checker never writes to an installation's database.
class TIBTransaction {
public:
    // Belongs to `database` from the start (the queries name it themselves, so the database
    // needs no default transaction); the database ends it whenever it closes.
    explicit TIBTransaction(TIBDatabase& database);
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    // Raises EIBError when the database is not connected or the library refuses.
    void StartTransaction();
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return FHandle != 0; }

    isc_tr_handle* Handle() { return &FHandle; }

private:
    friend class TIBDatabase;
    // Ends the transaction as its connection closes: commit, else roll back. Never raises.
    void EndForClose() noexcept;

    TIBDatabase* FDatabase;
    isc_tr_handle FHandle = 0;
};

// One parameter of a query; only integers are bound. A parameter without a value is NULL.
class TIBParam {
public:
    explicit TIBParam(std::string name) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }
    void SetAsInteger(int32_t value);
    void Clear() { FNull = true; }
    bool IsNull() const { return FNull; }
    int32_t AsInteger() const { return FValue; }

private:
    std::string FName;
    int32_t FValue = 0;
    bool FNull = true;
};

class TIBQuery {
public:
    TIBQuery(TIBDatabase& database, TIBTransaction& transaction);
    ~TIBQuery();
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    // The statement text; ":NAME" outside quotes marks a parameter, bound by value and never
    // pasted into the text. Setting another text closes the query and drops its prepared
    // statement; setting the same text again keeps it, so an id look-up is prepared once per
    // connection.
    void SetSQL(const std::string& sql);

    // The parameter of that name, letter case ignored; raises EIBError when the text has none.
    TIBParam& ParamByName(const std::string& name);

    // Connects the database and starts the transaction when needed, prepares, binds, executes
    // and fetches the first row. Raises EIBError.
    void Open();
    // Closes the cursor; keeps the prepared statement. Never raises.
    void Close() noexcept;
    bool Active() const { return FActive; }
    // True when the open query yielded no row.
    bool Eof() const { return FEof; }

private:
    friend class TIBDatabase;
    class TDescriptor;

    void Prepare();
    void Bind();
    // Drops the prepared statement (the database calls it before it disconnects).
    void FreeStatement() noexcept;

    TIBDatabase* FDatabase;
    TIBTransaction* FTransaction;
    std::string FSQL;
    std::string FPreparedText;
    std::vector<std::string> FPlaceholders; // parameter name of each "?", in order
    std::vector<std::unique_ptr<TIBParam>> FParams;
    std::unique_ptr<TDescriptor> FInput;
    std::unique_ptr<TDescriptor> FOutput;
    isc_stmt_handle FStatement = 0;
    bool FActive = false;
    bool FEof = true;
};

// The statement text with every ":NAME" outside quotes replaced by "?", and the names in order.
struct TParsedStatement {
    std::string Text;
    std::vector<std::string> Names;
};
TParsedStatement ParseNamedParameters(const std::string& sql);

// The connection parameter block for the Params lines, the dialect and where the database lies.
// Raises EIBError for an unknown parameter or a value too long for the block.
std::string BuildConnectionBlock(const std::vector<std::string>& params, int dialect, bool embedded,
                                 int connectTimeout);

} // namespace checker
