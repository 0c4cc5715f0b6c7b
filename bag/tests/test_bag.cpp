// The bag library: round trips, order and filters, bags written by plain SQLite, the generic
// decoder, and the bad inputs a reader meets.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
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

// A fresh folder path (not created) under a temporary folder removed at the end.
class BagTest : public ::testing::Test
{
protected:
  // mkdtemp fills in the XXXXXX and creates the folder, so each test gets its own root.
  void SetUp() override
  {
    char pattern[] = "/tmp/pelorin_bag_test_XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override
  {
    // Removes the whole root through the shell, together with every bag a test wrote under it.
    std::system(("rm -rf " + root_).c_str());
  }
  // The returned path is not created here; Writer and the helpers create it.
  std::string path(const std::string & name) const {return root_ + "/" + name;}

  std::string root_;
};

// Builds a deterministic message, so equal arguments give equal messages. With seed 3, path 0 and
// pose 1: x = 3 + 0.5 = 3.5 and y = 0 - 0.25 = -0.25, the values the decoder test checks.
pelorin::msg::MultiPaths multi_paths(uint32_t paths, uint32_t poses, int seed)
{
  pelorin::msg::MultiPaths message;
  message.header.frame_id = "map";
  message.header.stamp.sec = seed;
  message.uuid = "uuid-" + std::to_string(seed);
  message.paths.resize(paths);
  for (uint32_t p = 0; p < paths; ++p) {
    message.paths[p].tolerance = 0.25f * static_cast<float>(p);
    message.paths[p].clean_state = -seed;
    message.paths[p].nav_path.poses.resize(poses);
    for (uint32_t i = 0; i < poses; ++i) {
      auto & position = message.paths[p].nav_path.poses[i].pose.position;
      position.x = seed + 0.5 * i;
      position.y = p - 0.25 * i;
    }
  }
  return message;
}

template<typename T>
const rosidl_message_type_support_t * handle_of()
{
  // Returns the C++ type support handle that Writer::write turns into CDR callbacks.
  return rosidl_typesupport_cpp::get_message_type_support_handle<T>();
}

template<typename T>
T read_as(const MessageView & view)
{
  // Looks up the type by the topic's type name, deserializes the octets into a DynamicMessage, and
  // copies its data out as a T. The T must match the topic's type.
  const MessageType & type = find_message_type(view.topic->type);
  DynamicMessage message(type);
  message.deserialize(view.data, view.size);
  return *static_cast<const T *>(message.data());
}

TEST_F(BagTest, TypedMessagesComeBackEqualInTimestampOrderWithMetadata)
{
  std::vector<pelorin::msg::MultiPaths> written;
  {
    // Three messages per transaction: the eleven writes commit after the 3rd, 6th and 9th, and
    // closing the writer commits the last two.
    Writer writer(path("run"), WriterOptions{3});
    for (int i = 0; i < 10; ++i) {
      // For i = 0..9, 1000 + (i*7)%10 gives 1000, 1007, 1004, 1001, 1008, 1005, 1002, 1009, 1006,
      // 1003. This is a permutation of 1000..1009, so the bag starts at 1000 with duration 9, and
      // each timestamp maps back to one i.
      written.push_back(multi_paths(3, 4, i));
      // Written out of order: reading sorts by timestamp.
      writer.write("/paths", 1000 + ((i * 7) % 10), &written.back(),
        handle_of<pelorin::msg::MultiPaths>());
    }
    pelorin::msg::MovementConstraint constraint;
    constraint.allow_backword_movement = true;
    // 1005 is also the timestamp of path message i = 5, so the order check below uses GE to allow
    // this tie.
    writer.write("/constraint", 1005, &constraint, handle_of<pelorin::msg::MovementConstraint>());
  }
  Reader reader(path("run"));
  EXPECT_EQ(reader.info().message_count, 11u);
  EXPECT_EQ(reader.info().starting_time, 1000);
  EXPECT_EQ(reader.info().duration, 9);
  // Topics are listed in the order they were created.
  ASSERT_EQ(reader.topics().size(), 2u);
  EXPECT_EQ(reader.topics()[0].name, "/paths");
  EXPECT_EQ(reader.topics()[0].type, "pelorin/msg/MultiPaths");
  EXPECT_EQ(reader.topics()[0].message_count, 10u);
  EXPECT_EQ(reader.topics()[1].type, "pelorin/msg/MovementConstraint");

  Reader::Cursor cursor = reader.messages();
  MessageView view;
  int64_t previous = 0;
  int paths = 0;
  while (cursor.next(view)) {
    EXPECT_GE(view.timestamp, previous);
    previous = view.timestamp;
    if (view.topic->name == "/paths") {
      // Inverts the timestamp permutation to find which written message this is.
      const int i = [&] {for (int k = 0; k < 10; ++k) {if (1000 + (k * 7) % 10 == view.timestamp) {return k;}} return -1;}();
      EXPECT_EQ(read_as<pelorin::msg::MultiPaths>(view), written[i]);
      ++paths;
    } else {
      EXPECT_TRUE(read_as<pelorin::msg::MovementConstraint>(view).allow_backword_movement);
    }
  }
  EXPECT_EQ(paths, 10);
}

TEST_F(BagTest, FiltersSelectTopicsAndAnInclusiveTimeRange)
{
  {
    Writer writer(path("run"));
    writer.create_topic("/a", "pelorin/msg/MovementConstraint");
    writer.create_topic("/b", "pelorin/msg/MovementConstraint");
    // Raw octets that are never decoded here; only their size, 7, is checked.
    const uint8_t octets[] = {0, 1, 0, 0, 1, 0, 1};
    for (int64_t t = 0; t < 20; ++t) {
      // Odd timestamps go to /a and even ones to /b.
      writer.write(t % 2 ? "/a" : "/b", t, octets, sizeof(octets));
    }
  }
  Reader reader(path("run"));
  struct Case
  {
    MessageFilter filter;
    std::vector<int64_t> expected;
  };
  // Bounds are inclusive. /a within 5..11 gives the odd 5, 7, 9, 11. An empty topic list means
  // every topic. A lower bound of 30 lies past the last timestamp, 19, and gives nothing.
  const std::vector<Case> cases = {
    {{{"/a"}, 5, 11}, {5, 7, 9, 11}},
    {{{}, 17, std::nullopt}, {17, 18, 19}},
    {{{"/a", "/b"}, std::nullopt, 2}, {0, 1, 2}},
    {{{"/b"}, 30, std::nullopt}, {}},
  };
  for (const Case & c : cases) {
    std::vector<int64_t> seen;
    Reader::Cursor cursor = reader.messages(c.filter);
    MessageView view;
    while (cursor.next(view)) {
      seen.push_back(view.timestamp);
      EXPECT_EQ(view.size, 7u);
    }
    EXPECT_EQ(seen, c.expected);
  }
  // A filter naming a topic that the bag lacks throws when the cursor is requested.
  EXPECT_THROW(reader.messages(MessageFilter{{"/nothing"}, {}, {}}), BagError);
}

// The layout by hand, as another recorder writes it (without the schema table, as older bags).
void write_plain_sqlite_bag(const std::string & folder, const std::vector<uint8_t> & message,
  const std::string & file = "plain_0.db3", const std::vector<int64_t> & times = {300, 100, 200})
{
  // The default times are inserted as 300, 100, 200, so reading must sort them.
  mkdir(folder.c_str(), 0755);
  sqlite3 * db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/" + file).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
    "CREATE TABLE topics(id INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
    " serialization_format TEXT NOT NULL, offered_qos_profiles TEXT NOT NULL);"
    "CREATE TABLE messages(id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL,"
    " timestamp INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE INDEX timestamp_idx ON messages (timestamp ASC);"
    "INSERT INTO topics VALUES (7, '/paths', 'pelorin/msg/MultiPaths', 'cdr', '');",
    nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt * insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO messages (topic_id, timestamp, data) VALUES (7, ?, ?)", -1,
    &insert, nullptr);
  for (int64_t t : times) {
    sqlite3_bind_int64(insert, 1, t);
    // SQLITE_STATIC makes SQLite use the caller's memory, which is valid here because the message
    // outlives each step.
    sqlite3_bind_blob(insert, 2, message.data(), static_cast<int>(message.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// Writes one message to a scratch bag and reads its stored octets back, the encapsulation header
// included.
std::vector<uint8_t> serialized(const pelorin::msg::MultiPaths & message, const std::string & dir)
{
  // Through a writer, so that the octets are those a recorder stores.
  {
    Writer writer(dir);
    writer.write("/x", 1, &message, handle_of<pelorin::msg::MultiPaths>());
  }
  Reader reader(dir);
  Reader::Cursor cursor = reader.messages();
  MessageView view;
  cursor.next(view);
  return std::vector<uint8_t>(view.data, view.data + view.size);
}

TEST_F(BagTest, BagWrittenByPlainSqliteReadsBackAfterReindex)
{
  const pelorin::msg::MultiPaths message = multi_paths(2, 3, 5);
  write_plain_sqlite_bag(path("plain"), serialized(message, path("octets")));
  EXPECT_THROW(Reader{path("plain")}, BagError);  // no metadata.yaml yet
  // Three messages at 100, 200 and 300 give a start of 100 and a duration of 300 - 100 = 200.
  const BagInfo info = reindex(path("plain"));
  EXPECT_EQ(info.message_count, 3u);
  EXPECT_EQ(info.starting_time, 100);
  EXPECT_EQ(info.duration, 200);
  Reader reader(path("plain"));
  ASSERT_EQ(reader.topics().size(), 1u);
  EXPECT_EQ(reader.topics()[0].message_count, 3u);
  Reader::Cursor cursor = reader.messages();
  MessageView view;
  std::vector<int64_t> times;
  while (cursor.next(view)) {
    times.push_back(view.timestamp);
    EXPECT_EQ(read_as<pelorin::msg::MultiPaths>(view), message);
  }
  EXPECT_EQ(times, (std::vector<int64_t>{100, 200, 300}));
}

TEST_F(BagTest, MessagesOfSeveralFilesAreMergedInTimestampOrder)
{
  const std::vector<uint8_t> octets = serialized(multi_paths(1, 1, 1), path("octets"));
  // Two files whose timestamps interleave. The second spans 20..45, so its duration is 25. The bag
  // spans 10..50, so its duration is 40.
  write_plain_sqlite_bag(path("split"), octets, "split_0.db3", {10, 30, 50});
  write_plain_sqlite_bag(path("split"), octets, "split_1.db3", {20, 40, 45});
  const BagInfo info = reindex(path("split"));
  ASSERT_EQ(info.files.size(), 2u);
  EXPECT_EQ(info.files[1].path, "split_1.db3");
  EXPECT_EQ(info.files[1].starting_time, 20);
  EXPECT_EQ(info.files[1].duration, 25);
  EXPECT_EQ(info.duration, 40);
  Reader reader(path("split"));
  ASSERT_EQ(reader.topics().size(), 1u);
  EXPECT_EQ(reader.topics()[0].message_count, 6u);
  std::vector<int64_t> times;
  // The inclusive range 15..45 drops 10 and 50 and keeps 20, 30, 40 and 45, merged across both
  // files.
  Reader::Cursor cursor = reader.messages(MessageFilter{{}, 15, 45});
  MessageView view;
  while (cursor.next(view)) {
    times.push_back(view.timestamp);
  }
  EXPECT_EQ(times, (std::vector<int64_t>{20, 30, 40, 45}));
}

TEST_F(BagTest, GenericDecoderNamesFieldsAsTheDefinitions)
{
  pelorin::msg::MultiPaths message = multi_paths(1, 2, 3);
  // A quote and a newline, to check that the decoder keeps the string octet for octet.
  message.uuid = "quote\" and\nline";
  const std::vector<uint8_t> octets = serialized(message, path("octets"));
  const Value value = decode(find_message_type("pelorin/msg/MultiPaths"), octets.data(),
      octets.size());
  // Fields by name, in the order of the definitions, nested as the types nest.
  const auto field = [](const Value & record, const std::string & name) -> const Value & {
      // Searches the record's ordered field pairs linearly. An absent name throws out_of_range,
      // which fails the test.
      for (const auto & [field_name, value] : record.fields) {
        if (field_name == name) {
          return value;
        }
      }
      throw std::out_of_range(name);
    };
  // MultiPaths has three top-level fields, in the order header, uuid, paths.
  ASSERT_EQ(value.fields.size(), 3u);
  EXPECT_EQ(value.fields[0].first, "header");
  EXPECT_EQ(*value.type, "pelorin/msg/MultiPaths");
  // multi_paths puts the seed, 3, in header.stamp.sec.
  EXPECT_EQ(field(field(field(value, "header"), "stamp"), "sec").integer, 3);
  EXPECT_EQ(field(field(value, "header"), "frame_id").string, "map");
  EXPECT_EQ(field(value, "uuid").string, "quote\" and\nline");
  const Value & paths = field(value, "paths");
  ASSERT_EQ(paths.kind, Value::Kind::list);
  const Value & pose = field(field(paths.items[0], "nav_path"), "poses").items[1];
  const Value & position = field(field(pose, "pose"), "position");
  EXPECT_EQ(*position.type, "geometry_msgs/msg/Point");
  // Pose 1 of path 0 with seed 3 has x = 3.5 and y = -0.25.
  EXPECT_EQ(field(position, "x").real, 3.5);
  EXPECT_EQ(field(position, "y").real, -0.25);
}

TEST_F(BagTest, UnknownAndMalformedTypeNamesAreErrorsNamingThem)
{
  // The names are an unknown package, an unknown type, a service folder, a path leading out of the
  // tree, and a name with too few parts. Each error must contain the name.
  for (const std::string name : {"no_such_package/msg/Thing", "pelorin/msg/NoSuchType",
      "pelorin/srv/MapMark", "../../etc/msg/passwd", "pelorin/msg"})
  {
    try {
      find_message_type(name);
      ADD_FAILURE() << name << " was found";
    } catch (const BagError & error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

TEST_F(BagTest, UndecodableOctetsAreAnErrorNotACrash)
{
  const MessageType & type = find_message_type("pelorin/msg/MultiPaths");
  const std::vector<std::vector<uint8_t>> bad = {
    {},
    {0, 1},
    {0, 1, 0, 0},
    {0, 1, 0, 0, 0xff, 0xff, 0xff, 0x7f},  // a string length far past the end
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},
  };
  // Each input must raise BagError instead of reading past the end.
  for (const auto & octets : bad) {
    EXPECT_THROW(decode(type, octets.data(), octets.size()), BagError);
  }
}

void write_file(const std::string & path, const std::string & text)
{
  // Truncates the file and writes the text, creating the file if needed.
  std::ofstream(path, std::ios::trunc) << text;
}

TEST_F(BagTest, BadBagsAreErrorsThatNameTheProblem)
{
  struct Case
  {
    const char * name;
    std::function<void(const std::string &)> damage;
    const char * expected;
  };
  // Each case damages a fresh two-message bag; expected is a substring that the error text must
  // contain.
  const std::vector<Case> cases = {
    {"missing metadata", [](const std::string & bag) {std::remove((bag + "/metadata.yaml").c_str());},
      "metadata.yaml: missing"},
    {"malformed metadata", [](const std::string & bag) {write_file(bag + "/metadata.yaml", "a: [b");},
      "metadata.yaml: malformed"},
    {"metadata without the top map",
      [](const std::string & bag) {write_file(bag + "/metadata.yaml", "version: 5\n");},
      "rosbag2_bagfile_information"},
    {"metadata with a wrong count type", [](const std::string & bag) {
        std::ifstream in(bag + "/metadata.yaml");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // 16 is the length of "message_count: 2"; two messages are written, so this text is
        // present.
        text.replace(text.find("message_count: 2"), 16, "message_count: many");
        write_file(bag + "/metadata.yaml", text);
      }, "message_count"},
    {"metadata pointing outside the folder", [](const std::string & bag) {
        std::ifstream in(bag + "/metadata.yaml");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // 11 is the length of "- bad_0.db3".
        text.replace(text.find("- bad_0.db3"), 11, "- ../x.db3");
        write_file(bag + "/metadata.yaml", text);
      }, "not a file name of the bag folder"},
    {"missing db3", [](const std::string & bag) {std::remove((bag + "/bad_0.db3").c_str());},
      "bad_0.db3: no such file"},
    {"db3 that is not a database",
      [](const std::string & bag) {write_file(bag + "/bad_0.db3", std::string(4096, 'x'));},
      "bad_0.db3"},
    {"truncated db3", [](const std::string & bag) {truncate((bag + "/bad_0.db3").c_str(), 100);},
      "bad_0.db3"},
    {"db3 without the tables", [](const std::string & bag) {
        std::remove((bag + "/bad_0.db3").c_str());
        sqlite3 * db = nullptr;
        sqlite3_open((bag + "/bad_0.db3").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE other(x INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
      }, "not a bag file"},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bag = path("bad");
    // The previous case's bag is removed first, because Writer refuses a folder that is not empty.
    std::system(("rm -rf " + bag).c_str());
    {
      Writer writer(bag);
      const pelorin::msg::MovementConstraint constraint;
      writer.write("/c", 1, &constraint, handle_of<pelorin::msg::MovementConstraint>());
      writer.write("/c", 2, &constraint, handle_of<pelorin::msg::MovementConstraint>());
    }
    c.damage(bag);
    // The error may come from the Reader constructor, from messages() or from next(), so all three
    // sit in the try.
    try {
      Reader reader(bag);
      Reader::Cursor cursor = reader.messages();
      MessageView view;
      while (cursor.next(view)) {
      }
      ADD_FAILURE() << "read without an error";
    } catch (const BagError & error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
}

TEST_F(BagTest, WriterRefusesWhatWouldLoseOrMixData)
{
  {
    Writer writer(path("run"));
    writer.create_topic("/a", "pelorin/msg/MovementConstraint");
    // Declaring a topic again with another type throws.
    EXPECT_THROW(writer.create_topic("/a", "pelorin/msg/MultiPaths"), BagError);
    const uint8_t octets[] = {0, 1, 0, 0};
    // A raw write to a topic never created throws.
    EXPECT_THROW(writer.write("/undeclared", 1, octets, 4), BagError);
    writer.write("/a", 1, octets, 4);
    const pelorin::msg::MultiPaths other;
    // A typed write whose type differs from the topic's throws.
    EXPECT_THROW(writer.write("/a", 2, &other, handle_of<pelorin::msg::MultiPaths>()), BagError);
  }
  // An existing bag is never overwritten.
  EXPECT_THROW(Writer{path("run")}, BagError);
  // The refused writer left the first bag and its single message untouched.
  EXPECT_EQ(Reader(path("run")).info().message_count, 1u);
}

TEST_F(BagTest, WhatWasFlushedSurvivesAWriterThatNeverCloses)
{
  // A writer whose process dies: its file is copied while it is still open.
  auto * writer = new Writer(path("live"), WriterOptions{1000});
  const uint8_t octets[] = {0, 1, 0, 0};
  writer->create_topic("/a", "pelorin/msg/MovementConstraint");
  // The batch of 1000 keeps these five pending until the flush below. The write at 99 then opens a
  // transaction that is never committed before the copy.
  for (int t = 0; t < 5; ++t) {
    writer->write("/a", t, octets, 4);
  }
  writer->flush();
  writer->write("/a", 99, octets, 4);  // not committed
  mkdir(path("copy").c_str(), 0755);
  // The glob copies the db3 together with any companion files next to it.
  std::system(("cp " + path("live") + "/live_0.db3* " + path("copy") + "/").c_str());
  const BagInfo info = reindex(path("copy"));
  EXPECT_EQ(info.message_count, 5u);
  // Deleting the writer closes it, which commits the sixth message and writes the metadata.
  delete writer;
  EXPECT_EQ(Reader(path("live")).info().message_count, 6u);
}

}  // namespace

namespace
{

TEST_F(BagTest, AFullFileIsAnErrorAndWhatWasCommittedStaysReadable)
{
  // Twenty paths of twenty poses each.
  const pelorin::msg::MultiPaths message = multi_paths(20, 20, 1);  // about 40 KB
  uint64_t written = 0;
  {
    // Five messages per transaction, with a cap of 1 MiB on the file. written holds the count
    // reached before the write that threw.
    Writer writer(path("full"), WriterOptions{5, 1 << 20});
    try {
      for (int t = 0; t < 1000; ++t) {
        writer.write("/paths", t, &message, handle_of<pelorin::msg::MultiPaths>());
        written = writer.message_count();
      }
      ADD_FAILURE() << "1000 messages of 40 KB fit in 1 MiB";
    } catch (const BagError & error) {
      EXPECT_NE(std::string(error.what()).find("full"), std::string::npos) << error.what();
    }
    try {
      writer.close();
    } catch (const BagError &) {
      // the last transaction may not fit either
    }
  }
  Reader reader(path("full"));
  const uint64_t stored = reader.topics()[0].message_count;
  // More than five means more than one transaction fit, and the store cannot exceed what was
  // written.
  EXPECT_GT(stored, 5u);
  EXPECT_LE(stored, written);
  // Whether close succeeded or fell back to reindex, the metadata must agree with the file.
  EXPECT_EQ(reader.info().message_count, stored);
  Reader::Cursor cursor = reader.messages();
  MessageView view;
  uint64_t read = 0;
  while (cursor.next(view)) {
    EXPECT_EQ(read_as<pelorin::msg::MultiPaths>(view), message);
    ++read;
  }
  EXPECT_EQ(read, stored);
}

}  // namespace
