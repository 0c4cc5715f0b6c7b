// One .db3 file of a bag: the three tables, through SQLite. Private to the library.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelorin_bag/bag.hpp"

namespace pelorin_bag
{

// A prepared statement, finalized on destruction.
class Statement
{
public:
  Statement(sqlite3 * db, const std::string & sql, const std::string & file);
  ~Statement();
  Statement(const Statement &) = delete;
  Statement & operator=(const Statement &) = delete;

  Statement & bind(int index, int64_t value);
  Statement & bind(int index, const std::string & value);
  Statement & bind_blob(int index, const void * data, size_t size);
  // True while a row is available; BagError on failure.
  bool step();
  void reset();
  int64_t integer(int column) const {return sqlite3_column_int64(statement_, column);}
  std::string text(int column) const;
  const uint8_t * blob(int column) const
  {
    return static_cast<const uint8_t *>(sqlite3_column_blob(statement_, column));
  }
  size_t blob_size(int column) const {return static_cast<size_t>(sqlite3_column_bytes(statement_, column));}

private:
  void check_bind(int result, int index, const std::string & what);
  sqlite3 * db_;
  sqlite3_stmt * statement_ = nullptr;
  std::string file_;
};

class Db3File
{
public:
  // Creates a new file with the tables and the schema row; BagError when it exists.
  // `max_octets` (0: none) bounds the file's size.
  static std::unique_ptr<Db3File> create(const std::string & path, uint64_t max_octets = 0);
  // Opens an existing file read-only and checks that it holds the tables.
  static std::unique_ptr<Db3File> open(const std::string & path);
  ~Db3File();

  const std::string & path() const {return path_;}
  sqlite3 * handle() const {return db_;}
  void execute(const std::string & sql);

  int64_t add_topic(const TopicInfo & topic);
  void insert(int64_t topic_id, int64_t timestamp, const uint8_t * data, size_t size);
  void begin();
  void commit();

  // The topics with their ids and message counts.
  std::vector<std::pair<int64_t, TopicInfo>> topics();
  // First and last timestamp and the message count.
  FileInfo summary();

private:
  Db3File(sqlite3 * db, std::string path);
  sqlite3 * db_;
  std::string path_;
  std::unique_ptr<Statement> insert_;
};

// BagError "<file>: <what>: <SQLite's message>".
[[noreturn]] void throw_sqlite(sqlite3 * db, const std::string & file, const std::string & what);

}  // namespace pelorin_bag
