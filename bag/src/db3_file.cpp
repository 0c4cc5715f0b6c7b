/*
 * Wraps one SQLite database file holding the topics and messages tables of a bag. Statement owns
 * one prepared statement and turns each SQLite failure into a BagError that names the file.
 * Db3File owns the connection. create makes a new writable file with the schema, an optional page
 * cap and one insert statement that is reused for every message. open checks an existing file
 * read-only and maps its pages. Writes can be grouped between begin and commit, while readers use
 * topics, summary, or their own Statements built on handle().
 */
#include "db3_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace pelorin_bag
{

void throw_sqlite(sqlite3 * db, const std::string & file, const std::string & what)
{
  // A null handle means SQLite could not even allocate a connection, so there is no message to ask
  // it for.
  throw BagError(file + ": " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

Statement::Statement(sqlite3 * db, const std::string & sql, const std::string & file)
: db_(db), file_(file)
{
  // The length -1 makes SQLite read up to the terminating NUL. Because the tail pointer is not
  // kept, only the first statement in sql is compiled; multi-statement text goes through
  // Db3File::execute instead.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
    throw_sqlite(db, file, "cannot prepare \"" + sql + "\"");
  }
}

Statement::~Statement()
{
  sqlite3_finalize(statement_);
}

// A value that cannot be bound (an index out of range, no memory) would leave NULL or the
// previous value in its place: the statement is not run.
void Statement::check_bind(int result, int index, const std::string & what)
{
  if (result != SQLITE_OK) {
    throw_sqlite(db_, file_, "cannot bind " + what + " to parameter " + std::to_string(index));
  }
}

Statement & Statement::bind(int index, int64_t value)
{
  // Parameter indices start at 1 in the order of the ? marks. Returning *this lets binds be
  // chained, as add_topic and insert do.
  check_bind(sqlite3_bind_int64(statement_, index, value), index, "a number");
  return *this;
}

Statement & Statement::bind(int index, const std::string & value)
{
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may die before step. The
  // explicit length keeps any NUL octets inside the text.
  check_bind(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
    SQLITE_TRANSIENT), index, "a text of " + std::to_string(value.size()) + " octets");
  return *this;
}

// For size 0 an empty literal is passed instead of data: SQLite binds NULL for a null blob
// pointer, which the NOT NULL data column would refuse.
Statement & Statement::bind_blob(int index, const void * data, size_t size)
{
  // SQLITE_STATIC: the octets are read by the step that follows, before the caller moves on.
  check_bind(sqlite3_bind_blob64(statement_, index, size == 0 ? "" : data, size, SQLITE_STATIC),
    index, "a message of " + std::to_string(size) + " octets");
  return *this;
}

bool Statement::step()
{
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) {
    return true;
  }
  if (result == SQLITE_DONE) {
    return false;
  }
  // The message is read before sqlite3_reset, which can replace the connection's error state. The
  // reset leaves the statement ready to run again after the throw.
  const std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(statement_);
  throw BagError(file_ + ": " + message);
}

void Statement::reset()
{
  sqlite3_reset(statement_);
  // Clearing the bindings sets every parameter back to NULL, so a later run cannot reuse an old
  // value or an old blob pointer.
  sqlite3_clear_bindings(statement_);
}

std::string Statement::text(int column) const
{
  const unsigned char * text = sqlite3_column_text(statement_, column);
  // A NULL column gives a null pointer and becomes an empty string. The byte count is taken after
  // the text call, so it measures the text that call produced.
  return text == nullptr ? std::string() :
         std::string(reinterpret_cast<const char *>(text),
           static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

Db3File::Db3File(sqlite3 * db, std::string path)
: db_(db), path_(std::move(path)) {}

Db3File::~Db3File()
{
  // The insert statement is finalized before the connection is closed, so the close does not find
  // a statement still open on it.
  insert_.reset();
  sqlite3_close_v2(db_);
}

std::unique_ptr<Db3File> Db3File::create(const std::string & path, uint64_t max_octets)
{
  struct stat status;
  // Any existing path, file or folder alike, is refused, so an earlier recording is not opened and
  // written into.
  if (stat(path.c_str(), &status) == 0) {
    throw BagError(path + ": exists already");
  }
  sqlite3 * db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
    SQLITE_OK)
  {
    // sqlite3_open_v2 can hand back a handle even when it fails; it is closed here after its
    // message is copied.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw BagError(path + ": cannot create: " + message);
  }
  std::unique_ptr<Db3File> file(new Db3File(db, path));
  // WAL: a committed transaction survives the process being killed; close() folds the log
  // back, so that a closed bag is one self-contained file.
  file->execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // sqlite3_exec runs each statement of the text in turn, so the tables, the schema row and the
  // index are made in one call.
  file->execute(
    "CREATE TABLE schema(schema_version INTEGER PRIMARY KEY, ros_distro TEXT NOT NULL);"
    "INSERT INTO schema VALUES (3, 'humble');"
    "CREATE TABLE topics(id INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
    " serialization_format TEXT NOT NULL, offered_qos_profiles TEXT NOT NULL);"
    "CREATE TABLE messages(id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL,"
    " timestamp INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE INDEX timestamp_idx ON messages (timestamp ASC);");
  // Example: with 4096-octet pages and max_octets 10000000, pages is 2441, so an insert that would
  // grow the file past that many pages fails in step as a BagError. A cap smaller than one page
  // still allows one page.
  if (max_octets > 0) {
    Statement page_size(db, "PRAGMA page_size", path);
    page_size.step();
    const uint64_t pages = std::max<uint64_t>(1, max_octets / static_cast<uint64_t>(
          page_size.integer(0)));
    file->execute("PRAGMA max_page_count=" + std::to_string(pages));
  }
  // Prepared once and reused for every message, so each insert only binds and steps.
  file->insert_ = std::make_unique<Statement>(db,
      "INSERT INTO messages (topic_id, timestamp, data) VALUES (?, ?, ?)", path);
  return file;
}

std::unique_ptr<Db3File> Db3File::open(const std::string & path)
{
  struct stat status;
  // A missing path and one that is not a regular file, such as a folder, get the same message.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw BagError(path + ": no such file");
  }
  sqlite3 * db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw BagError(path + ": cannot open: " + message);
  }
  std::unique_ptr<Db3File> file(new Db3File(db, path));
  // SQLite reads lazily: a file that is not a database shows here.
  Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'", path);
  bool topics = false;
  bool messages = false;
  // Every table name is scanned; both names must be present, and other tables are ignored.
  while (tables.step()) {
    const std::string name = tables.text(0);
    topics = topics || name == "topics";
    messages = messages || name == "messages";
  }
  if (!topics || !messages) {
    throw BagError(path + ": not a bag file (no topics and messages tables)");
  }
  // Pages are read through a memory map rather than one read() call per page: a large message
  // spans hundreds of overflow pages, and the calls cost more than decoding it. SQLite caps the
  // map at its compile-time limit (2 GB by default) and reads the rest as before.
  file->execute("PRAGMA mmap_size=" + std::to_string(int64_t{1} << 40));
  return file;
}

void Db3File::execute(const std::string & sql)
{
  char * error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // sqlite3_exec's own text is preferred when it gives one; it must be released with
    // sqlite3_free either way.
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw BagError(path_ + ": " + message);
  }
}

int64_t Db3File::add_topic(const TopicInfo & topic)
{
  Statement insert(db_, "INSERT INTO topics (name, type, serialization_format, "
    "offered_qos_profiles) VALUES (?, ?, ?, ?)", path_);
  insert.bind(1, topic.name).bind(2, topic.type).bind(3, topic.serialization_format)
  .bind(4, topic.offered_qos_profiles);
  insert.step();
  // The id column is INTEGER PRIMARY KEY and so is the rowid, which makes the last inserted rowid
  // the new topic's id.
  return sqlite3_last_insert_rowid(db_);
}

void Db3File::insert(int64_t topic_id, int64_t timestamp, const uint8_t * data, size_t size)
{
  // The statement is reset on both paths, so the caller's blob pointer, bound without a copy, does
  // not stay bound after the call.
  try {
    insert_->bind(1, topic_id).bind(2, timestamp).bind_blob(3, data, size);
    insert_->step();
  } catch (...) {
    insert_->reset();
    throw;
  }
  insert_->reset();
}

void Db3File::begin()
{
  execute("BEGIN");
}

void Db3File::commit()
{
  execute("COMMIT");
}

std::vector<std::pair<int64_t, TopicInfo>> Db3File::topics()
{
  // The subquery counts each topic's messages in this file alone; the rows come back in id order.
  Statement select(db_,
    "SELECT t.id, t.name, t.type, t.serialization_format, t.offered_qos_profiles,"
    " (SELECT COUNT(*) FROM messages m WHERE m.topic_id = t.id) FROM topics t ORDER BY t.id",
    path_);
  std::vector<std::pair<int64_t, TopicInfo>> topics;
  while (select.step()) {
    TopicInfo topic;
    topic.name = select.text(1);
    topic.type = select.text(2);
    topic.serialization_format = select.text(3);
    topic.offered_qos_profiles = select.text(4);
    topic.message_count = static_cast<uint64_t>(select.integer(5));
    topics.emplace_back(select.integer(0), std::move(topic));
  }
  return topics;
}

FileInfo Db3File::summary()
{
  Statement select(db_, "SELECT MIN(timestamp), MAX(timestamp), COUNT(*) FROM messages", path_);
  FileInfo info;
  // An aggregate query always yields one row. With no messages, MIN and MAX are NULL, so the count
  // is checked and FileInfo keeps its defaults.
  if (select.step() && select.integer(2) > 0) {
    info.starting_time = select.integer(0);
    info.duration = select.integer(1) - select.integer(0);
    info.message_count = static_cast<uint64_t>(select.integer(2));
  }
  return info;
}

}  // namespace pelorin_bag
