/*
 * Tests the layered JSON wrapper once LayersJSONNativeStartup has registered its implementation.
 * CreateJSONObject and CreateJSONArray with true give an empty value ready to build, and with
 * false a wrapper that holds nothing until LoadFromStream fills it. The tests cover typed member
 * lookups, nested values borrowed from their parent, owned values handed over when added, refusal
 * of duplicate names, and failed loads that keep the previous value. They also cover the depth and
 * value-count limits, cancellation through a stop token, loading from the current stream position,
 * and early exit from ForEachObject.
 */
#include "foundation/online/JsonLayer.h"
#include "foundation/online/NlohmannJson.h"

#include <cstdint>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Registers the base layer before the native one and removes them in reverse order.
class LayersJSONTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayersJSONBaseStartup();
        LayersJSONNativeStartup();
    }
    void TearDown() override
    {
        LayersJSONNativeTeardown();
        LayersJSONBaseTeardown();
    }
};

// The object starts without a value, so bad text makes this throw rather than return an empty
// object.
std::unique_ptr<TLayeredJSONObject> objectFrom(const std::string& text)
{
    auto object = CreateJSONObject(false);
    std::istringstream stream(text);
    object->LoadFromStream(stream);
    return object;
}

// Passing true asks for compact output; a wrapper with no value throws std::logic_error here.
std::string compactText(const TLayeredJSONObject& object)
{
    std::ostringstream stream;
    object.SaveToStream(stream, true);
    return stream.str();
}

TEST_F(LayersJSONTest, FactoryNeedsARegisteredImplementation)
{
    // With no implementation registered both factories must throw std::runtime_error with this
    // exact text.
    LayersJSONNativeTeardown();
    // The unary plus turns each captureless lambda into a plain function pointer, so both share
    // one element type in the list.
    for (auto create : {+[] { CreateJSONArray(true); }, +[] { CreateJSONObject(true); }}) {
        try {
            create();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No default class for new JSON objects set");
        }
    }
    LayersJSONNativeStartup();
    EXPECT_EQ(compactText(*CreateJSONObject(true)), "{}");
    EXPECT_EQ(CreateJSONArray(true)->Count(), 0);
    // A wrapper made with false has no value yet, so saving it throws.
    EXPECT_THROW(compactText(*CreateJSONObject(false)), std::logic_error);
}

TEST_F(LayersJSONTest, TypedLookupsFindOnlyMembersOfTheirKind)
{
    const auto object = objectFrom(R"({"s":"text","n":42,"big":5000000000,"huge":18446744073709551615,
        "neg":-3,"f":1.5,"f2":-2.9,"fbig":3e10,"b":true,"o":{},"a":[],"nul":null})");
    // kUnset shows whether a lookup wrote its output; each integer case starts from it.
    constexpr std::int64_t kUnset = -99;
    const struct {
        const char* member;
        bool int64Found;
        std::int64_t int64Value;
        bool int32Found;
        std::int64_t int32Value;
        bool stringFound;
        const char* stringValue;
        bool booleanFound;
    } cases[] = {
        {"s", false, kUnset, false, kUnset, true, "text", false},
        {"n", true, 42, true, 42, false, "", false},
        {"N", false, kUnset, false, kUnset, false, "", false}, // names match in letter case too
        {"big", true, 5000000000, false, kUnset, false, "", false},
        {"huge", false, kUnset, false, kUnset, false, "", false},
        {"neg", true, -3, true, -3, false, "", false},
        {"f", true, kUnset, true, 1, false, "", false},
        {"f2", true, kUnset, true, -2, false, "", false},
        {"fbig", true, kUnset, false, kUnset, false, "", false},
        {"b", false, kUnset, false, kUnset, false, "", true},
        {"o", false, kUnset, false, kUnset, false, "", false},
        {"nul", false, kUnset, false, kUnset, false, "", false},
        {"missing", false, kUnset, false, kUnset, false, "", false},
    };
    // 5000000000 exceeds 2147483647, so big is found only as a 64-bit value; huge exceeds the
    // signed 64-bit range and fits neither; f and f2 cut toward zero, 1.5 to 1 and -2.9 to -2;
    // 3e10 is too large for 32 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        std::int64_t int64Value = kUnset;
        EXPECT_EQ(object->FindInt64(c.member, int64Value), c.int64Found);
        EXPECT_EQ(int64Value, c.int64Value);
        std::int32_t int32Value = kUnset;
        EXPECT_EQ(object->FindInteger(c.member, int32Value), c.int32Found);
        EXPECT_EQ(int32Value, c.int32Value);
        // A string lookup that fails leaves the output empty instead of "previous".
        std::string stringValue = "previous";
        EXPECT_EQ(object->FindString(c.member, stringValue), c.stringFound);
        EXPECT_EQ(stringValue, c.stringValue);
        bool booleanValue = false;
        EXPECT_EQ(object->FindBoolean(c.member, booleanValue), c.booleanFound);
        EXPECT_EQ(booleanValue, c.booleanFound);
    }
}

TEST_F(LayersJSONTest, NestedValuesAreBorrowedFromTheirParent)
{
    const auto object = objectFrom(R"({"o":{"x":7},"a":["one",2,{"k":"v"}],"s":"text"})");
    std::unique_ptr<TLayeredJSONObject> child;
    // The child borrows its value from object; it is not an independent copy.
    ASSERT_TRUE(object->FindObject("o", child));
    std::int32_t x = 0;
    EXPECT_TRUE(child->FindInteger("x", x));
    EXPECT_EQ(x, 7);
    std::unique_ptr<TLayeredJSONArray> array;
    // Lookups check the member kind, so an object member is not an array and an array is not an
    // object.
    EXPECT_FALSE(object->FindArray("o", array));
    EXPECT_FALSE(object->FindObject("a", child));
    ASSERT_TRUE(object->FindArray("a", array));
    EXPECT_EQ(array->Count(), 3);
    std::vector<std::string> strings{"kept"};
    // GetStrings appends to what the vector already holds and writes non-string elements as
    // compact JSON text.
    array->GetStrings(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"kept", "one", "2", R"({"k":"v"})"}));
    // A string element is not an object, and indices outside 0..2 throw std::out_of_range.
    EXPECT_THROW(array->GetObject(0), std::invalid_argument);
    EXPECT_THROW(array->GetObject(3), std::out_of_range);
    EXPECT_THROW(array->GetObject(-1), std::out_of_range);

    // A borrowed value is copied into another object; its parent keeps its own.
    ASSERT_TRUE(object->FindObject("o", child));
    auto other = CreateJSONObject(true);
    other->AddObject("copy", *child);
    EXPECT_EQ(compactText(*other), R"({"copy":{"x":7}})");
    // Compact output lists members by name, so a, o, s come out in that order whatever their input
    // order was.
    EXPECT_EQ(compactText(*object), R"({"a":["one",2,{"k":"v"}],"o":{"x":7},"s":"text"})");
}

TEST_F(LayersJSONTest, BuiltValuesRoundTripThroughStreams)
{
    auto object = CreateJSONObject(true);
    // The UTF-8 text must come back unescaped in the compact output below.
    object->AddString("name", "Grüße ☃");
    object->AddInteger("size", 5000000000);
    object->AddBoolean("done", false);
    auto child = CreateJSONObject(true);
    child->AddString("k", "v");
    auto array = CreateJSONArray(true);
    array->AddString("first");
    auto element = CreateJSONObject(true);
    element->AddInteger("i", -1);
    array->AddObject(*element);
    object->AddObject("child", *child);
    object->AddArray("list", *array);

    // Owned values are handed over, leaving their wrappers empty.
    EXPECT_THROW(compactText(*child), std::logic_error);
    EXPECT_EQ(array->Count(), 0);

    const std::string compact = compactText(*object);
    EXPECT_EQ(compact,
              R"({"child":{"k":"v"},"done":false,"list":["first",{"i":-1}],"name":"Grüße ☃","size":5000000000})");
    // Loading the compact text and saving it again must give identical text.
    EXPECT_EQ(compactText(*objectFrom(compact)), compact);

    std::ostringstream indented;
    objectFrom(R"({"a":[1],"b":"x"})")->SaveToStream(indented, false);
    // The indented form uses two spaces per level and puts each array element on its own line.
    EXPECT_EQ(indented.str(), "{\n  \"a\": [\n    1\n  ],\n  \"b\": \"x\"\n}");
}

TEST_F(LayersJSONTest, AddingAnExistingNameIsRefusedAndTakesNothing)
{
    auto object = objectFrom(R"({"a":1})");
    auto child = CreateJSONObject(true);
    child->AddString("k", "v");
    // A refused add throws before taking anything, so the child keeps its member and object is
    // unchanged.
    EXPECT_THROW(object->AddString("a", "x"), LayeredJSONDuplicateMemberException);
    EXPECT_THROW(object->AddObject("a", *child), LayeredJSONDuplicateMemberException);
    EXPECT_EQ(compactText(*child), R"({"k":"v"})");
    EXPECT_EQ(compactText(*object), R"({"a":1})");
    // Names differ by letter case, so "A" is a new member and sorts before "a".
    object->AddString("A", "other case");
    EXPECT_EQ(compactText(*object), R"({"A":"other case","a":1})");
}

TEST_F(LayersJSONTest, MalformedOrUnexpectedTextFailsAndKeepsThePreviousValue)
{
    const struct {
        const char* name;
        std::string text;
        // A LayeredJSONParsingException must carry exactly this message, and any other exception
        // is accepted only when the message is empty.
        const char* message; // empty: the parser's own error
    } cases[] = {
        {"array into object", "[]", "Data is not a JSON object"},
        {"number", "42", "Data is not a JSON object"},
        {"empty", "", ""},
        {"unterminated", R"({"a":1)", ""},
        {"missing value", R"({"a":})", ""},
        {"trailing text", "{} x", ""},
        {"plain text", "<html>Not found</html>", ""},
        {"too deep", std::string(100000, '[') + std::string(100000, ']'), "JSON text is nested too deeply"},
    };
    auto object = objectFrom(R"({"kept":true})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream stream(c.text);
        try {
            object->LoadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const LayeredJSONParsingException& e) {
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::exception& e) {
            EXPECT_STREQ("", c.message) << e.what();
        }
        // Each failed load leaves the object's previous content untouched.
        EXPECT_EQ(compactText(*object), R"({"kept":true})");
    }

    auto array = CreateJSONArray(false);
    std::istringstream object_text("{}");
    try {
        array->LoadFromStream(object_text);
        ADD_FAILURE() << "loaded";
    } catch (const LayeredJSONParsingException& e) {
        EXPECT_STREQ(e.what(), "Data is not a JSON array");
    }
    // Object text is refused by an array, and the array stays without elements.
    EXPECT_EQ(array->Count(), 0);

    // Nesting up to the limit is ordinary data.
    std::istringstream deepest(std::string(kLayeredJSONMaxDepth, '[') + std::string(kLayeredJSONMaxDepth, ']'));
    array->LoadFromStream(deepest);
    EXPECT_EQ(array->Count(), 1);
}

// "[0,0,...]" with COUNT numbers: COUNT + 1 values.
std::string numbers(std::size_t count)
{
    std::string text = "[0";
    for (std::size_t i = 1; i < count; ++i)
        text += ",0";
    return text + "]";
}

TEST_F(LayersJSONTest, LoadingIsBoundedInValuesAndEndsOnAStopRequest)
{
    auto array = CreateJSONArray(false);
    // numbers(kLayeredJSONMaxValues - 1) makes exactly kLayeredJSONMaxValues values, which loads,
    // while one more number makes one value too many.
    std::istringstream atTheLimit(numbers(kLayeredJSONMaxValues - 1));
    array->LoadFromStream(atTheLimit);
    EXPECT_EQ(array->Count(), static_cast<std::int32_t>(kLayeredJSONMaxValues - 1));

    std::istringstream overTheLimit(numbers(kLayeredJSONMaxValues));
    try {
        array->LoadFromStream(overTheLimit);
        ADD_FAILURE() << "loaded";
    } catch (const LayeredJSONParsingException& e) {
        // The message names the limit, 100000 values.
        EXPECT_STREQ(e.what(), "JSON text holds more than 100000 values");
    }
    EXPECT_EQ(array->Count(), static_cast<std::int32_t>(kLayeredJSONMaxValues - 1)) << "the previous value stays";

    std::stop_source stop;
    // The stop is requested before loading starts, so the load must throw
    // LayeredJSONCancelledException instead of finishing.
    stop.request_stop();
    auto object = CreateJSONObject(false);
    std::istringstream wide(R"({"a":)" + numbers(5000) + "}");
    EXPECT_THROW(object->LoadFromStream(wide, stop.get_token()), LayeredJSONCancelledException);
}

TEST_F(LayersJSONTest, LoadingStartsAtTheStreamPosition)
{
    std::istringstream stream(R"(HTTP/1.1 200 OK {"a":"b"})");
    // Offset 16 skips the 16 characters of "HTTP/1.1 200 OK ", so parsing starts at the brace.
    stream.seekg(16);
    auto object = CreateJSONObject(false);
    object->LoadFromStream(stream);
    EXPECT_EQ(compactText(*object), R"({"a":"b"})");
}

TEST_F(LayersJSONTest, ForEachObjectVisitsInOrderUntilTheCallbackStops)
{
    auto array = CreateJSONArray(false);
    std::istringstream empty("[]");
    array->LoadFromStream(empty);
    int calls = 0;
    // An empty array never calls the callback.
    array->ForEachObject([&](TLayeredJSONObject&, bool&) { ++calls; });
    EXPECT_EQ(calls, 0);

    std::istringstream three(R"([{"n":1},{"n":2},{"n":3}])");
    array->LoadFromStream(three);
    std::vector<std::int32_t> seen;
    array->ForEachObject([&](TLayeredJSONObject& object, bool& continueLoop) {
        std::int32_t n = 0;
        object.FindInteger("n", n);
        seen.push_back(n);
        // Setting continueLoop to false after n reaches 2 stops the loop before the third object
        // is visited.
        continueLoop = n < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2}));
}

} // namespace
