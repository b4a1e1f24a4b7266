// Property delegates: calls go through the interface to whatever class implements it, and a
// delegate refuses what its property does not offer.
#include "libzelk/session/property_delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzelk/session/zelk_exception.h"
#include "tests/support/thrown.h"

namespace {

class LibThing {
 public:
  virtual ~LibThing() = default;
  virtual std::int32_t get_Range(double* val) = 0;
  virtual std::int32_t put_Range(double val) = 0;
  virtual std::int32_t put_Label(const std::string& val) = 0;

  PropertyDelegate<LibThing, double> Range{this, &LibThing::get_Range, &LibThing::put_Range};
  PropertyDelegate<LibThing, std::string> Label{this, nullptr, &LibThing::put_Label};
};

class Thing : public LibThing {
 public:
  std::int32_t get_Range(double* val) override {
    *val = range;
    return 0;
  }
  std::int32_t put_Range(double val) override {
    if (val < 0) return kErrRange;
    range = val;
    return 0;
  }
  std::int32_t put_Label(const std::string& val) override {
    label = val;
    return 0;
  }

  static constexpr std::int32_t kErrRange = ToStatus(0x80020003);
  double range = 1.5;
  std::string label;
};

TEST(PropertyDelegate, ReachesTheImplementationThroughTheInterface) {
  Thing thing;
  LibThing& lib = thing;
  double range = 0;
  EXPECT_EQ(lib.Range.Get(&range), 0);
  EXPECT_EQ(range, 1.5);
  EXPECT_EQ(lib.Range.Put(10), 0);
  EXPECT_EQ(thing.range, 10);
  EXPECT_EQ(lib.Range.Put(-1), Thing::kErrRange);  // the setter's own status comes back
  EXPECT_TRUE(lib.Range.IsReadable() && lib.Range.IsWritable());
  EXPECT_EQ(lib.Range.GetTarget(), &lib);

  EXPECT_EQ(lib.Label.Put("dmm"), 0);
  EXPECT_EQ(thing.label, "dmm");
}

TEST(PropertyDelegate, RefusesWhatThePropertyDoesNotOffer) {
  Thing thing;
  std::string label = "untouched";
  EXPECT_EQ(thing.Label.Get(&label), kErrWriteOnlyProperty);
  EXPECT_EQ(label, "untouched");
  EXPECT_FALSE(thing.Label.IsReadable());

  const PropertyDelegate<LibThing, double> read_only{&thing, &LibThing::get_Range};
  EXPECT_EQ(read_only.Put(3), kErrReadOnlyProperty);
  EXPECT_EQ(thing.range, 1.5);

  const PropertyDelegate<LibThing, double> unbound;
  double range = 0;
  EXPECT_EQ(unbound.Get(&range), kErrUnboundProperty);
  EXPECT_EQ(unbound.Put(3), kErrUnboundProperty);
  EXPECT_FALSE(unbound.IsReadable() || unbound.IsWritable());
}

// A collection with a text property and its item names by 1-based index. Its getters append,
// so a reading that does not start from an empty string shows.
class LibNames {
 public:
  virtual ~LibNames() = default;
  virtual std::int32_t get_List(std::string* val) = 0;
  virtual std::int32_t get_Name(std::int32_t index, std::string* val) = 0;

  PropertyDelegate<LibNames, std::string> List{this, &LibNames::get_List};
  PropertyDelegate<LibNames, std::string> Name{this, &LibNames::get_Name};
};

class Names : public LibNames {
 public:
  std::int32_t get_List(std::string* val) override {
    *val += "a,b";
    return 0;
  }
  std::int32_t get_Name(std::int32_t index, std::string* val) override {
    if (index < 1 || index > 2) throw ZELKException(kErrUnknownChannelName, "Unknown channel name.");
    *val += index == 1 ? "a" : "b";
    return 0;
  }
};

TEST(PropertyDelegate, ReadsTextsAndIndexedTexts) {
  Names names;
  const LibNames& lib = names;
  EXPECT_EQ(lib.List.GetString(), "a,b");
  EXPECT_EQ(lib.List.GetString(), "a,b");  // each reading starts empty
  EXPECT_EQ(lib.Name.GetIndexedString(2), "b");
  EXPECT_EQ(lib.Name.GetIndexedString(1), "a");
  EXPECT_TRUE(lib.Name.IsReadable());
  EXPECT_FALSE(lib.Name.IsWritable());

  // The getter's failure reaches the caller; an indexed property has no plain getter.
  EXPECT_EQ(testing_support::Thrown([&] { (void)lib.Name.GetIndexedString(3); }),
            kErrUnknownChannelName);
  std::string text = "untouched";
  EXPECT_EQ(lib.Name.Get(&text), kErrWriteOnlyProperty);
  EXPECT_EQ(lib.List.Get(1, &text), kErrWriteOnlyProperty);
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ((PropertyDelegate<LibNames, std::string>{}.GetIndexedString(1)), "");
}

}  // namespace
