// Writing and reading bags: a small message (MovementConstraint) and a large one (MultiPaths,
// 100 paths x 100 poses), typed through the generic handle, beside bare blob inserts and
// selects of the same octets with SQLite in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin_bag/bag.hpp"
#include "pelorin_bag/message_type.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"

namespace
{

using namespace pelorin_bag;

// Only the two booleans are set and every other field keeps its default, so the serialized message
// is a few octets and the timings show the cost each message carries on its own.
pelorin::msg::MovementConstraint small_message()
{
  pelorin::msg::MovementConstraint message;
  message.allow_backword_movement = true;
  message.precise_goal_reaching = true;
  return message;
}

// Holds 100 paths of 100 poses each, so 10,000 stamped poses, each with its own "map" frame_id; x
// grows by 0.1 per pose index (pose 7 is at 0.7), y is the path index, and w = 1 makes each
// orientation a unit quaternion.
pelorin::msg::MultiPaths large_message()
{
  pelorin::msg::MultiPaths message;
  message.header.frame_id = "map";
  message.uuid = "benchmark";
  message.paths.resize(100);
  for (size_t p = 0; p < 100; ++p) {
    message.paths[p].nav_path.header.frame_id = "map";
    message.paths[p].nav_path.poses.resize(100);
    for (size_t i = 0; i < 100; ++i) {
      auto & pose = message.paths[p].nav_path.poses[i];
      pose.header.frame_id = "map";
      pose.pose.position.x = 0.1 * static_cast<double>(i);
      pose.pose.position.y = static_cast<double>(p);
      pose.pose.orientation.w = 1.0;
    }
  }
  return message;
}

// A temporary folder for the run, removed by main at the end.
const std::string & scratch_root()
{
  // The lambda runs once, on the first call. mkdtemp rewrites the XXXXXX in place, so the pattern
  // must be a writable array and not a string literal.
  static const std::string root = [] {
      char pattern[] = "/tmp/pelorin_bag_bench_XXXXXX";
      return std::string(mkdtemp(pattern));
    }();
  return root;
}

std::string scratch(const std::string & name)
{
  // The shared counter gives every call a folder of its own, because a Writer needs a folder that
  // does not exist or is empty: after two earlier calls, scratch("read") gives root + "/read2".
  static int serial = 0;
  return scratch_root() + "/" + name + std::to_string(serial++);
}

template<typename Message>
void typed_write(benchmark::State & state, const Message & message)
{
  // The handle is fetched before the timed loop, so the loop measures only serialization and
  // storage.
  const auto * handle = rosidl_typesupport_cpp::get_message_type_support_handle<Message>();
  auto writer = std::make_unique<Writer>(scratch("write"));
  // Timestamps start at 1 and rise by one per iteration. The first write creates "/topic" with the
  // handle's type.
  int64_t timestamp = 0;
  for (auto _ : state) {
    writer->write("/topic", ++timestamp, &message, handle);
  }
  // Commits the rows left over after the last full transaction, outside the timed loop; the
  // destructor then closes the bag.
  writer->flush();
  state.SetItemsProcessed(state.iterations());
  // Bytes come from the writer's own count, because the serialized size of a typed message is
  // known only inside write().
  state.SetBytesProcessed(static_cast<int64_t>(writer->octet_count()));
}

// The same octets into a table of one blob column, prepared once, committed every 1000 rows.
void blob_insert(benchmark::State & state, const std::vector<uint8_t> & octets)
{
  sqlite3 * db = nullptr;
  sqlite3_open((scratch("blob") + ".db3").c_str(), &db);
  // The table has one integer key and one blob column, so each row carries the same octets the
  // Writer would store and nothing more.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
    "CREATE TABLE blobs(id INTEGER PRIMARY KEY, data BLOB NOT NULL)", nullptr, nullptr, nullptr);
  sqlite3_stmt * insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO blobs (data) VALUES (?)", -1, &insert, nullptr);
  int64_t rows = 0;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    // SQLITE_STATIC means SQLite does not copy the octets, so they must stay alive until the step;
    // `octets` outlives the whole loop.
    sqlite3_bind_blob(insert, 1, octets.data(), static_cast<int>(octets.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    // Commits every 1000 rows, the Writer's default messages_per_transaction, so both sides pay
    // the same commit cost: 500000 iterations give 500 commits inside the loop.
    if (++rows % 1000 == 0) {
      sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
    }
  }
  // Commits the rows after the last multiple of 1000; with 300 iterations, all 300 rows are
  // committed only here.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(octets.size()));
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Copies the first stored message out, because view.data is valid only until the cursor moves on,
// and the reader is destroyed on return.
std::vector<uint8_t> octets_of(const std::string & folder)
{
  Reader reader(folder);
  Reader::Cursor cursor = reader.messages();
  MessageView view;
  cursor.next(view);
  return std::vector<uint8_t>(view.data, view.data + view.size);
}

// A bag of `count` messages, written once per message kind.
template<typename Message>
std::string bag_of(const Message & message, int count)
{
  // Timestamps run from 0 to count - 1. The writer goes out of scope on return, and its
  // destructor's close() writes the metadata.yaml that Reader needs.
  const std::string folder = scratch("read");
  Writer writer(folder);
  for (int i = 0; i < count; ++i) {
    writer.write("/topic", i, &message, rosidl_typesupport_cpp::get_message_type_support_handle<
        Message>());
  }
  return folder;
}

// Reads the bag round and round, each message into one reused C++ message.
void typed_read(benchmark::State & state, const std::string & folder)
{
  Reader reader(folder);
  // Bags from bag_of hold the single topic "/topic", so the first topic's type is the type of
  // every message.
  DynamicMessage message(find_message_type(reader.topics()[0].type));
  // Held through a pointer so that a fresh cursor can replace it at the end of the bag, since
  // Cursor can be moved into place but not assigned.
  auto cursor = std::make_unique<Reader::Cursor>(reader.messages());
  MessageView view;
  int64_t octets = 0;
  for (auto _ : state) {
    // Wraps around at the end: 500000 iterations over 100000 small messages make five passes, and
    // 300 over 200 large ones restart once.
    if (!cursor->next(view)) {
      cursor = std::make_unique<Reader::Cursor>(reader.messages());
      cursor->next(view);
    }
    // Every message is decoded into the same DynamicMessage, so its memory is reused from one
    // message to the next.
    message.deserialize(view.data, view.size);
    octets += static_cast<int64_t>(view.size);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(octets);
}

// The same rows' blobs selected in id order, without decoding; with SQLite's defaults, or with
// the pages read through a memory map as the Reader reads them.
void blob_select(benchmark::State & state, const std::string & folder, bool mapped = false)
{
  sqlite3 * db = nullptr;
  // Opens the first file of the bag: for folder ".../read3" the path is ".../read3/read3_0.db3",
  // the NAME_0.db3 name the Writer gives it.
  sqlite3_open_v2((folder + "/" + folder.substr(folder.find_last_of('/') + 1) + "_0.db3").c_str(),
    &db, SQLITE_OPEN_READONLY, nullptr);
  if (mapped) {
    // Asks for a map of 2^40 octets, far beyond these files, so the whole file can be read through
    // the map.
    sqlite3_exec(db, "PRAGMA mmap_size=1099511627776", nullptr, nullptr, nullptr);
  }
  sqlite3_stmt * select = nullptr;
  // Reads the Writer's `messages` table in id order, that is, in the order the rows were inserted.
  sqlite3_prepare_v2(db, "SELECT data FROM messages ORDER BY id", -1, &select, nullptr);
  int64_t octets = 0;
  for (auto _ : state) {
    // At the end of the rows the step does not return SQLITE_ROW, so the statement is reset and
    // stepped again from the first row.
    if (sqlite3_step(select) != SQLITE_ROW) {
      sqlite3_reset(select);
      sqlite3_step(select);
    }
    // Keeps the compiler from dropping the blob fetch, whose result is otherwise unused.
    benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
    octets += sqlite3_column_bytes(select, 0);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(octets);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

void BM_WriteSmall(benchmark::State & state) {typed_write(state, small_message());}
void BM_BlobInsertSmall(benchmark::State & state)
{
  // The one-message bag is written before the timed loop and serves only to get the stored octets.
  blob_insert(state, octets_of(bag_of(small_message(), 1)));
}
void BM_ReadSmall(benchmark::State & state)
{
  // The static bag is written on the first run only; every benchmark function has its own static,
  // so each read case gets its own bag.
  static const std::string folder = bag_of(small_message(), 100000);
  typed_read(state, folder);
}
void BM_BlobSelectSmall(benchmark::State & state)
{
  static const std::string folder = bag_of(small_message(), 100000);
  blob_select(state, folder);
}

void BM_WriteLarge(benchmark::State & state) {typed_write(state, large_message());}
void BM_BlobInsertLarge(benchmark::State & state)
{
  blob_insert(state, octets_of(bag_of(large_message(), 1)));
}
void BM_ReadLarge(benchmark::State & state)
{
  static const std::string folder = bag_of(large_message(), 200);
  typed_read(state, folder);
}
void BM_BlobSelectLarge(benchmark::State & state)
{
  static const std::string folder = bag_of(large_message(), 200);
  blob_select(state, folder);
}
void BM_BlobSelectLargeMapped(benchmark::State & state)
{
  static const std::string folder = bag_of(large_message(), 200);
  blob_select(state, folder, true);
}

// Fixed iteration counts fix how many passes the read cases make over their bags: 500000 reads of
// 100000 messages are five passes.
BENCHMARK(BM_WriteSmall)->Iterations(500000);
BENCHMARK(BM_BlobInsertSmall)->Iterations(500000);
BENCHMARK(BM_ReadSmall)->Iterations(500000);
BENCHMARK(BM_BlobSelectSmall)->Iterations(500000);
// 300 large writes store 3,000,000 poses.
BENCHMARK(BM_WriteLarge)->Iterations(300);
BENCHMARK(BM_BlobInsertLarge)->Iterations(300);
BENCHMARK(BM_ReadLarge)->Iterations(300);
BENCHMARK(BM_BlobSelectLarge)->Iterations(300);
BENCHMARK(BM_BlobSelectLargeMapped)->Iterations(300);

}  // namespace

int main(int argc, char ** argv)
{
  // A main of its own, so that the scratch folder can be removed after all the benchmarks have
  // run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The exit status is 1 when the removal fails.
  return std::system(("rm -rf " + scratch_root()).c_str()) == 0 ? 0 : 1;
}
