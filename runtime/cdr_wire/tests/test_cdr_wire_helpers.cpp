// The wire helpers on their own, over streams of both byte orders: the guard's exact
// boundaries and the stream position after a refusal, strings, bools, and runs moved in bulk
// against the octets of one call per number.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cdr_wire/c_text.hpp"
#include "cdr_wire/cdr_wire.hpp"
#include "fastcdr/FastBuffer.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string_functions.h"

namespace
{

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using eprosima::fastcdr::exception::BadParamException;
using eprosima::fastcdr::exception::NotEnoughMemoryException;
using Bytes = std::vector<char>;

const Cdr::Endianness kOrders[] = {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS};

// Writes with `write` into a zero-filled buffer and returns the octets written.
template<typename Write>
Bytes encode(Cdr::Endianness order, Write write)
{
  Bytes memory(512, 0);
  FastBuffer buffer(memory.data(), memory.size());
  Cdr cdr(buffer, order);
  write(cdr);
  memory.resize(cdr.getSerializedDataLength());
  return memory;
}

// A stream over `bytes` (which it reads in place).
struct Reader
{
  Reader(Bytes & bytes, Cdr::Endianness order)
  : buffer(bytes.data(), bytes.size()), cdr(buffer, order) {}
  FastBuffer buffer;
  Cdr cdr;
};

struct Mixed
{
  double a[3];
  uint32_t b[4];
  uint16_t c[2];
  uint8_t d[3];
};

TEST(CdrWire, RunsWriteTheOctetsOfOneCallPerNumberAndReadThemBack)
{
  Mixed in{{1.5, -2.25, 1e300}, {1, 0x01020304u, 0xffffffffu, 7}, {0x0102, 9}, {1, 2, 255}};
  for (Cdr::Endianness order : kOrders) {
    SCOPED_TRACE(order);
    for (size_t start : {0u, 1u, 3u, 4u}) {  // every alignment in front of the runs
      SCOPED_TRACE(start);
      const auto lead = [start](Cdr & cdr) {
          for (size_t i = 0; i < start; ++i) {
            cdr.serialize(static_cast<uint8_t>(0xaa));
          }
        };
      const Bytes single = encode(order, [&](Cdr & cdr) {
            lead(cdr);
            for (double v : in.a) {cdr.serialize(v);}
            for (uint32_t v : in.b) {cdr.serialize(v);}
            for (uint16_t v : in.c) {cdr.serialize(v);}
            for (uint8_t v : in.d) {cdr.serialize(v);}
            cdr.serialize(static_cast<uint32_t>(5));  // what follows aligns as after singles
          });
      Bytes bulk = encode(order, [&](Cdr & cdr) {
            lead(cdr);
            cdr_wire::write_run<8>(cdr, in.a, 3);
            cdr_wire::write_run<4>(cdr, in.b, 4);
            cdr_wire::write_run<2>(cdr, in.c, 2);
            cdr_wire::write_run<1>(cdr, in.d, 3);
            cdr.serialize(static_cast<uint32_t>(5));
          });
      EXPECT_EQ(bulk, single);

      Mixed out{};
      Reader reader(bulk, order);
      reader.cdr.jump(start);
      cdr_wire::read_run<8>(reader.cdr, out.a, 3);
      cdr_wire::read_run<4>(reader.cdr, out.b, 4);
      cdr_wire::read_run<2>(reader.cdr, out.c, 2);
      cdr_wire::read_run<1>(reader.cdr, out.d, 3);
      EXPECT_EQ(std::memcmp(&out, &in, sizeof(in)), 0);
      uint32_t after = 0;
      reader.cdr.deserialize(after);
      EXPECT_EQ(after, 5u);
    }
  }
}

TEST(CdrWire, RunOfTheOtherByteOrderSwapsEachNumberOnItsOwn)
{
  const uint32_t values[2] = {0x01020304u, 0x0a0b0c0du};
  const Bytes big = encode(Cdr::BIG_ENDIANNESS, [&](Cdr & cdr) {
        cdr_wire::write_run<4>(cdr, values, 2);
      });
  EXPECT_EQ(big, (Bytes{1, 2, 3, 4, 10, 11, 12, 13}));
  const Bytes little = encode(Cdr::LITTLE_ENDIANNESS, [&](Cdr & cdr) {
        cdr_wire::write_run<4>(cdr, values, 2);
      });
  EXPECT_EQ(little, (Bytes{4, 3, 2, 1, 13, 12, 11, 10}));
}

TEST(CdrWire, RunThatTheInputCannotHoldIsRefusedBeforeIt)
{
  Bytes bytes(4 + 8 * 3 - 1, 0);  // a count, then one octet short of three doubles
  Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
  uint32_t count = 0;
  reader.cdr.deserialize(count);
  double out[3] = {1, 2, 3};
  EXPECT_THROW(cdr_wire::read_run<8>(reader.cdr, out, 3), NotEnoughMemoryException);
  EXPECT_EQ(reader.cdr.getSerializedDataLength(), 4u);
}

// Where a stream stands: its position and the width of the last number, from which Fast-CDR
// decides whether the next number needs aligning.
struct Stand
{
  size_t position, last_width;
  bool operator==(const Stand & o) const {return position == o.position && last_width == o.last_width;}
};

Stand stand(Cdr & cdr)
{
  return {cdr.getSerializedDataLength(), cdr_wire::window(cdr).last_width};
}

// The leads in front of an item, as the widths of the numbers they hold: every alignment,
// after numbers of every width.
const std::vector<std::vector<size_t>> kLeads = {
  {}, {1}, {2, 1}, {2}, {4}, {8}, {8, 4}, {4, 1, 1, 1},
};

// Writes or reads the numbers of a lead.
void lead(Cdr & cdr, const std::vector<size_t> & widths, bool write)
{
  for (size_t width : widths) {
    uint8_t o = 1;
    uint16_t h = 2;
    uint32_t w = 3;
    uint64_t d = 4;
    switch (width) {
      case 1: write ? cdr.serialize(o) : cdr.deserialize(o); break;
      case 2: write ? cdr.serialize(h) : cdr.deserialize(h); break;
      case 4: write ? cdr.serialize(w) : cdr.deserialize(w); break;
      default: write ? cdr.serialize(d) : cdr.deserialize(d); break;
    }
  }
}

// Each helper beside the Fast-CDR calls it stands for; the helpers move the octets themselves
// when the stream has the host's byte order, so in that order the two paths must agree on the
// octets and on where the stream stands after them, for writing and for reading.
TEST(CdrWire, DirectPathsMoveTheOctetsAndTheStreamAsFastCdrCallsDo)
{
  const double doubles[3] = {1.5, -2.25, 1e300};
  const uint32_t words[2] = {0x01020304u, 7};
  const uint16_t halves[3] = {0x0102, 9, 0xffff};
  const uint8_t octets[3] = {1, 2, 255};
  struct Item
  {
    const char * name;
    std::function<void(Cdr &)> helper, calls;  // writing
    std::function<void(Cdr &)> read_helper, read_calls;  // reading
  };
  double d[3];
  uint32_t w[2];
  uint16_t h[3];
  uint8_t o[3];
  std::string text;
  std::vector<Item> items = {
    {"doubles", [&](Cdr & c) {cdr_wire::write_run<8>(c, doubles, 3);},
      [&](Cdr & c) {c.serializeArray(doubles, 3);},
      [&](Cdr & c) {cdr_wire::read_run<8>(c, d, 3);}, [&](Cdr & c) {c.deserializeArray(d, 3);}},
    {"words", [&](Cdr & c) {cdr_wire::write_run<4>(c, words, 2);},
      [&](Cdr & c) {c.serializeArray(words, 2);},
      [&](Cdr & c) {cdr_wire::read_run<4>(c, w, 2);}, [&](Cdr & c) {c.deserializeArray(w, 2);}},
    {"halves", [&](Cdr & c) {cdr_wire::write_run<2>(c, halves, 3);},
      [&](Cdr & c) {c.serializeArray(halves, 3);},
      [&](Cdr & c) {cdr_wire::read_run<2>(c, h, 3);}, [&](Cdr & c) {c.deserializeArray(h, 3);}},
    {"octets", [&](Cdr & c) {cdr_wire::write_run<1>(c, octets, 3);},
      [&](Cdr & c) {c.serializeArray(octets, 3);},
      [&](Cdr & c) {cdr_wire::read_run<1>(c, o, 3);}, [&](Cdr & c) {c.deserializeArray(o, 3);}},
  };
  for (const std::string & value : {std::string(), std::string("map"), std::string("a\0b", 3)}) {
    items.push_back({"string",
        [value](Cdr & c) {cdr_wire::write_string(c, value, 0);},
        [value](Cdr & c) {
          c.serialize(static_cast<uint32_t>(value.size() + 1));
          c.serializeArray(value.c_str(), value.size() + 1);
        },
        [&](Cdr & c) {cdr_wire::read_string(c, text, 0);},
        [&](Cdr & c) {cdr_wire::read_checked_string(c, text, 0);}});
  }
  for (Cdr::Endianness order : kOrders) {
    for (size_t l = 0; l < kLeads.size(); ++l) {
      for (const Item & item : items) {
        SCOPED_TRACE(std::string(item.name) + ", order " + std::to_string(order) + ", lead " +
          std::to_string(l));
        Stand helper_stand{}, calls_stand{};
        Bytes by_helper = encode(order, [&](Cdr & cdr) {
              lead(cdr, kLeads[l], true);
              item.helper(cdr);
              helper_stand = stand(cdr);
            });
        const Bytes by_calls = encode(order, [&](Cdr & cdr) {
              lead(cdr, kLeads[l], true);
              item.calls(cdr);
              calls_stand = stand(cdr);
            });
        EXPECT_EQ(by_helper, by_calls);
        EXPECT_TRUE(helper_stand == calls_stand);

        Reader reader(by_helper, order);
        Reader checked(by_helper, order);
        lead(reader.cdr, kLeads[l], false);
        lead(checked.cdr, kLeads[l], false);
        item.read_helper(reader.cdr);
        item.read_calls(checked.cdr);
        EXPECT_TRUE(stand(reader.cdr) == stand(checked.cdr));
      }
    }
  }
  EXPECT_EQ(text, std::string("a\0b", 3));
  EXPECT_EQ(std::memcmp(d, doubles, sizeof(d)), 0);
  EXPECT_EQ(std::memcmp(w, words, sizeof(w)), 0);
  EXPECT_EQ(std::memcmp(h, halves, sizeof(h)), 0);
  EXPECT_EQ(std::memcmp(o, octets, sizeof(o)), 0);
}

// At the end of the buffer the helpers give way to Fast-CDR: an item that fits exactly is
// written; one octet less and Fast-CDR refuses it; a buffer that Fast-CDR owns grows.
TEST(CdrWire, DirectPathsGiveWayToFastCdrAtTheEndOfTheBuffer)
{
  const double doubles[3] = {1, 2, 3};
  const std::string text = "frame";
  const auto write = [&](Cdr & cdr) {
      cdr.serialize(static_cast<uint8_t>(1));
      cdr_wire::write_string(cdr, text, 0);
      cdr_wire::write_run<8>(cdr, doubles, 3);
    };
  for (Cdr::Endianness order : kOrders) {
    SCOPED_TRACE(order);
    const Bytes expected = encode(order, write);
    ASSERT_EQ(expected.size(), 4u + 4 + 6 + 2 + 24);
    Bytes exact(expected.size(), 0);
    {
      FastBuffer buffer(exact.data(), exact.size());
      Cdr cdr(buffer, order);
      write(cdr);
      EXPECT_EQ(exact, expected);
    }
    for (size_t size : {expected.size() - 1, size_t{4 + 4 + 6 - 1}}) {
      Bytes short_memory(size, 0);
      FastBuffer buffer(short_memory.data(), short_memory.size());
      Cdr cdr(buffer, order);
      EXPECT_THROW(write(cdr), NotEnoughMemoryException);
    }
    FastBuffer owned;
    Cdr cdr(owned, order);
    for (int i = 0; i < 100; ++i) {  // well past the first allocation
      write(cdr);
    }
    ASSERT_GE(cdr.getSerializedDataLength(), 100 * expected.size());
    for (int i = 0; i < 100; ++i) {
      Bytes one(owned.getBuffer() + i * expected.size(),
        owned.getBuffer() + (i + 1) * expected.size());
      for (size_t padding : {1, 2, 3, 14, 15}) {
        one[padding] = 0;  // a buffer that Fast-CDR grows is not zero-filled
      }
      ASSERT_EQ(one, expected) << "copy " << i;
    }
  }
}

// A string read straight from the input: the exact end of the input, lengths that point past
// it, bounds and a missing final NUL; refused cases leave the window as it was.
TEST(CdrWire, DirectStringReadBoundaries)
{
  struct Case
  {
    const char * name;
    Bytes input;
    size_t bound;
    bool taken;
    std::string value;
    size_t position, last_width;
  };
  const Case cases[] = {
    {"exact end", {4, 0, 0, 0, 'm', 'a', 'p', 0}, 0, true, "map", 8, 1},
    {"one octet past the end", {5, 0, 0, 0, 'm', 'a', 'p', 0}, 0, false, "", 0, 0},
    {"length cut short", {4, 0, 0}, 0, false, "", 0, 0},
    {"empty", {0, 0, 0, 0}, 0, true, "", 4, 4},
    {"no final NUL", {3, 0, 0, 0, 'a', 'b', 'c'}, 0, true, "abc", 7, 1},
    {"at the bound", {4, 0, 0, 0, 'm', 'a', 'p', 0}, 3, true, "map", 8, 1},
    {"over the bound", {4, 0, 0, 0, 'm', 'a', 'p', 0}, 2, false, "", 0, 0},
    {"huge length", {-1, -1, -1, -1, 'm'}, 0, false, "", 0, 0},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input = c.input;
    if (Cdr::DEFAULT_ENDIAN == Cdr::BIG_ENDIANNESS && input.size() >= 4) {
      std::swap(input[0], input[3]);
      std::swap(input[1], input[2]);
    }
    Reader reader(input, Cdr::DEFAULT_ENDIAN);
    cdr_wire::Window w = cdr_wire::window(reader.cdr);
    const cdr_wire::Window before = w;
    const char * chars = nullptr;
    size_t size = 0;
    ASSERT_EQ(cdr_wire::take_string(w, c.bound, chars, size), c.taken);
    if (!c.taken) {
      EXPECT_EQ(w.position, before.position);
      EXPECT_EQ(w.last_width, before.last_width);
      continue;
    }
    EXPECT_EQ(std::string(chars, size), c.value);
    EXPECT_EQ(static_cast<size_t>(w.position - before.position), c.position);
    EXPECT_EQ(w.last_width, c.last_width);
    reader.cdr.serialize(w);
    EXPECT_EQ(reader.cdr.getSerializedDataLength(), c.position);
  }
}

// Counts of `least`-octet elements over an input of `left` octets after the count.
TEST(CdrWire, GuardAcceptsExactlyWhatTheInputHolds)
{
  struct Case
  {
    size_t left, least;
    uint32_t count;
    bool refused;
  };
  const Case cases[] = {
    {24, 12, 2, false}, {24, 12, 3, true}, {23, 12, 2, true}, {0, 4, 0, false}, {0, 4, 1, true},
    {5, 0, 0xffffffffu, false},  // elements of no octets: any count
    {100, 1, 0xffffffffu, true}, {100, 8, 13, true}, {104, 8, 13, false},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " octets, " + std::to_string(c.count) + " x " +
      std::to_string(c.least));
    Bytes bytes(4 + c.left, 0);
    std::memcpy(bytes.data(), &c.count, 4);
    Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
    Cdr::state start(reader.cdr);
    uint32_t count = 0;
    reader.cdr.deserialize(count);
    EXPECT_EQ(cdr_wire::input_left(reader.cdr), c.left);
    if (c.refused) {
      EXPECT_THROW(cdr_wire::require_elements(reader.cdr, start, count, c.least),
        NotEnoughMemoryException);
      EXPECT_EQ(reader.cdr.getSerializedDataLength(), 0u);
    } else {
      cdr_wire::require_elements(reader.cdr, start, count, c.least);
      EXPECT_EQ(reader.cdr.getSerializedDataLength(), 4u);
    }
  }
}

TEST(CdrWire, InputLeftOfABufferFastCdrOwnsLeavesTheBufferAsItIs)
{
  FastBuffer owned;
  Cdr writer(owned);
  writer.serialize(static_cast<uint32_t>(0xffffffffu));
  char * address = owned.getBuffer();
  const size_t size = owned.getBufferSize();
  Cdr reader(owned);
  Cdr::state start(reader);
  uint32_t count = 0;
  reader.deserialize(count);
  EXPECT_EQ(cdr_wire::input_left(reader), size - 4);
  EXPECT_THROW(cdr_wire::require_elements(reader, start, count, 1), NotEnoughMemoryException);
  EXPECT_EQ(owned.getBuffer(), address);
  EXPECT_EQ(owned.getBufferSize(), size);
  EXPECT_EQ(reader.getSerializedDataLength(), 0u);
}

TEST(CdrWire, StringsRoundTripInBothOrdersWithTheirNulCharacters)
{
  for (Cdr::Endianness order : kOrders) {
    for (const std::string & text : {std::string(), std::string("ab"), std::string("a\0b", 3)}) {
      Bytes bytes = encode(order, [&](Cdr & cdr) {
            cdr.serialize('x');  // the length aligns to 4
            cdr_wire::write_string(cdr, text, 0);
            cdr.serialize(static_cast<uint32_t>(7));
          });
      const size_t chars_end = 8 + text.size() + 1;  // 'x', alignment, length, characters
      ASSERT_EQ(bytes.size(), (chars_end + 3) / 4 * 4 + 4);
      Reader reader(bytes, order);
      char first = 0;
      reader.cdr.deserialize(first);
      std::string out = "old contents";
      cdr_wire::read_string(reader.cdr, out, 0);
      EXPECT_EQ(out, text);
      uint32_t after = 0;
      reader.cdr.deserialize(after);
      EXPECT_EQ(after, 7u);
    }
  }
}

// Every length up to past the short copies (0 to 40 characters), each character distinct,
// through the C++ and the C strings: the octets of Fast-CDR's calls, read back whole, into a
// string that was longer and one that was shorter.
TEST(CdrWire, StringsOfEveryShortLengthKeepEveryCharacter)
{
  for (size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i) {
      text[i] = static_cast<char>('A' + i);
    }
    Bytes bytes = encode(Cdr::LITTLE_ENDIANNESS, [&](Cdr & cdr) {
          cdr_wire::write_string(cdr, text, 0);
        });
    const Bytes by_calls = encode(Cdr::LITTLE_ENDIANNESS, [&](Cdr & cdr) {
          cdr.serialize(static_cast<uint32_t>(size + 1));
          cdr.serializeArray(text.c_str(), size + 1);
        });
    EXPECT_EQ(bytes, by_calls);
    for (const std::string & before : {std::string(50, '#'), std::string()}) {
      Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
      std::string out = before;
      cdr_wire::read_string(reader.cdr, out, 0);
      EXPECT_EQ(out, text);
    }
    rosidl_runtime_c__String c_text;
    ASSERT_TRUE(rosidl_runtime_c__String__init(&c_text));
    ASSERT_TRUE(rosidl_runtime_c__String__assignn(&c_text, text.data(), size));
    EXPECT_EQ(encode(Cdr::LITTLE_ENDIANNESS, [&](Cdr & cdr) {
        cdr_wire::write_string(cdr, c_text, 0);
      }), bytes);
    ASSERT_TRUE(rosidl_runtime_c__String__assign(&c_text, "################################################"));
    Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
    ASSERT_TRUE(cdr_wire::read_string(reader.cdr, c_text, 0));
    EXPECT_EQ(std::string(c_text.data, c_text.size), text);
    EXPECT_EQ(c_text.data[size], '\0');
    rosidl_runtime_c__String__fini(&c_text);
  }
}

// A string that ends at the last octet of the input is read; one octet more is refused with
// the stream back before the length; a length over the bound is refused either way.
TEST(CdrWire, StringGuardBoundariesAndBounds)
{
  Bytes bytes = encode(Cdr::LITTLE_ENDIANNESS, [](Cdr & cdr) {
        cdr_wire::write_string(cdr, std::string("abc"), 0);
      });
  ASSERT_EQ(bytes.size(), 8u);
  {
    Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
    std::string out;
    cdr_wire::read_string(reader.cdr, out, 3);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(reader.cdr.getSerializedDataLength(), 8u);
  }
  {
    Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
    std::string out = "kept";
    EXPECT_THROW(cdr_wire::read_string(reader.cdr, out, 2), BadParamException);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(reader.cdr.getSerializedDataLength(), 0u);
  }
  Bytes longer = bytes;
  longer[0] = 5;
  Reader reader(longer, Cdr::LITTLE_ENDIANNESS);
  std::string out = "kept";
  EXPECT_THROW(cdr_wire::read_string(reader.cdr, out, 0), NotEnoughMemoryException);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(reader.cdr.getSerializedDataLength(), 0u);
  EXPECT_THROW(encode(Cdr::LITTLE_ENDIANNESS, [](Cdr & cdr) {
      cdr_wire::write_string(cdr, std::string("abcd"), 3);
    }), BadParamException);
}

TEST(CdrWire, WideStringsRoundTripAndTheirCountIsGuarded)
{
  for (Cdr::Endianness order : kOrders) {
    const std::u16string text = u"h\u00e9\u4e16";
    Bytes bytes = encode(order, [&](Cdr & cdr) {cdr_wire::write_wstring(cdr, text, 0);});
    ASSERT_EQ(bytes.size(), 4u + 3 * 4);
    Reader reader(bytes, order);
    std::u16string out;
    cdr_wire::read_wstring(reader.cdr, out, 0);
    EXPECT_EQ(out, text);

    Reader bounded(bytes, order);
    EXPECT_THROW(cdr_wire::read_wstring(bounded.cdr, out, 2), BadParamException);
    EXPECT_EQ(bounded.cdr.getSerializedDataLength(), 0u);
  }
  Bytes four_claimed = encode(Cdr::LITTLE_ENDIANNESS, [](Cdr & cdr) {
        cdr_wire::write_wstring(cdr, std::u16string(u"abc"), 0);
      });
  four_claimed[0] = 4;
  Reader reader(four_claimed, Cdr::LITTLE_ENDIANNESS);
  std::u16string out;
  EXPECT_THROW(cdr_wire::read_wstring(reader.cdr, out, 0), NotEnoughMemoryException);
  EXPECT_EQ(reader.cdr.getSerializedDataLength(), 0u);
}

TEST(CdrWire, BoolOctetsOtherThanZeroReadAsTrue)
{
  Bytes bytes{0, 1, 2, static_cast<char>(255)};
  Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
  EXPECT_FALSE(cdr_wire::read_bool(reader.cdr));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(cdr_wire::read_bool(reader.cdr));
  }
}

// A block of `Octets` single octets, bools at irregular places among octets that hold 0xff:
// it is read in one piece exactly when each bool octet holds 0 or 1, whatever its length (the
// last word of a block is loaded in parts, each of which must land in its own place).
template<size_t Octets>
void check_bool_octets_of_a_block()
{
  constexpr unsigned long long bools = 0xb1e2d4a58f3c6907ull & ((1ull << Octets) - 1);
  for (size_t changed = 0; changed <= Octets; ++changed) {
    for (char value : {char{2}, static_cast<char>(0x80), static_cast<char>(0xff)}) {
      Bytes bytes(Octets);
      for (size_t i = 0; i < Octets; ++i) {
        bytes[i] = static_cast<char>((bools >> i) & 1 ? i % 2 : 0xff);
      }
      if (changed < Octets) {
        bytes[changed] = value;
      }
      const bool taken = changed == Octets || ((bools >> changed) & 1) == 0;
      Reader reader(bytes, Cdr::LITTLE_ENDIANNESS);
      Bytes out(Octets, 7);
      SCOPED_TRACE("block of " + std::to_string(Octets) + ", octet " + std::to_string(changed));
      EXPECT_EQ((cdr_wire::read_block<1, 1, bools>(reader.cdr, out.data(), Octets)), taken);
      EXPECT_EQ(reader.cdr.getSerializedDataLength(), taken ? Octets : 0u);
      EXPECT_EQ(out, taken ? bytes : Bytes(Octets, 7));
    }
  }
}

template<size_t ... Octets>
void check_bool_octets_of_blocks(std::index_sequence<Octets...>)
{
  (check_bool_octets_of_a_block<Octets + 1>(), ...);
}

TEST(CdrWire, BlocksAreTakenWholeOnlyWhenEveryBoolOctetHoldsZeroOrOne)
{
  check_bool_octets_of_blocks(std::make_index_sequence<20>());
}

TEST(CdrWire, CountsBeyondThirtyTwoBitsAreRefused)
{
  EXPECT_EQ(cdr_wire::count(0xffffffffu), 0xffffffffu);
  EXPECT_THROW(cdr_wire::count(size_t{1} << 32), BadParamException);
}

// The C strings write the C++ strings' octets and keep their storage when it has room.
TEST(CdrWire, CStringsWriteTheSameOctetsAndReuseTheirStorage)
{
  for (Cdr::Endianness order : kOrders) {
    rosidl_runtime_c__String text;
    rosidl_runtime_c__U16String wide;
    ASSERT_TRUE(rosidl_runtime_c__String__init(&text));
    ASSERT_TRUE(rosidl_runtime_c__U16String__init(&wide));
    ASSERT_TRUE(rosidl_runtime_c__String__assignn(&text, "a\0bc", 4));
    const uint16_t chars[] = {0x68, 0xe9, 0x4e16};
    ASSERT_TRUE(rosidl_runtime_c__U16String__assignn(&wide, chars, 3));
    Bytes c_bytes = encode(order, [&](Cdr & cdr) {
          cdr_wire::write_string(cdr, text, 0);
          cdr_wire::write_wstring(cdr, wide, 0);
        });
    const Bytes cpp_bytes = encode(order, [](Cdr & cdr) {
          cdr_wire::write_string(cdr, std::string("a\0bc", 4), 0);
          cdr_wire::write_wstring(cdr, std::u16string(u"h\u00e9\u4e16"), 0);
        });
    EXPECT_EQ(c_bytes, cpp_bytes);

    const char * text_storage = text.data;
    const uint16_t * wide_storage = wide.data;
    for (int round = 0; round < 2; ++round) {
      Reader reader(c_bytes, order);
      ASSERT_TRUE(cdr_wire::read_string(reader.cdr, text, 0));
      ASSERT_TRUE(cdr_wire::read_wstring(reader.cdr, wide, 0));
      EXPECT_EQ(text.size, 4u);
      EXPECT_EQ(std::memcmp(text.data, "a\0bc", 5), 0);
      EXPECT_EQ(wide.size, 3u);
      EXPECT_EQ(std::memcmp(wide.data, chars, sizeof(chars)), 0);
      EXPECT_EQ(wide.data[3], 0);
      EXPECT_EQ(text.data, text_storage);
      EXPECT_EQ(wide.data, wide_storage);
    }
    rosidl_runtime_c__String__fini(&text);
    rosidl_runtime_c__U16String__fini(&wide);
  }
}

}  // namespace
