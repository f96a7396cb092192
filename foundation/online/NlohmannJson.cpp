/*
 * Implements the JSON interface over nlohmann::json and registers it as the default factory at
 * start-up. Every load goes through ParseJSONLimited, which reads the rest of the stream into one
 * string and builds the value with a SAX builder that caps nesting depth and value count and
 * checks the stop token. A wrapper either owns a json through owned_ with data_ pointing into it,
 * borrows a value inside a parent through data_ alone, or holds nothing with data_ null. Object
 * Find operations and array GetObject hand out borrowing wrappers. Adding a wrapper moves the
 * value out of an owning one and copies a borrowed one.
 */
#include "foundation/online/NlohmannJson.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include <fmt/core.h>

using nlohmann::json;

namespace {

// Builds the value as the library's own parser does, counting the nesting on the way and looking
// at the stop token now and then. The library's callback parser is not used: it searches the
// enclosing container once per finished object, which makes a wide array quadratic.
class LimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // The second argument turns exceptions on, so syntax errors raise parse_error rather than only
    // failing the parse.
    LimitedBuilder(json& result, std::stop_token stop) : json_sax_dom_parser(result, true), stop_(std::move(stop)) {}

    // Every value and key passes through counted before the base class stores it; a false return
    // would stop the parse, but counted either throws or returns true.
    bool null() { return counted() && json_sax_dom_parser::null(); }
    bool boolean(bool value) { return counted() && json_sax_dom_parser::boolean(value); }
    bool number_integer(json::number_integer_t value) { return counted() && json_sax_dom_parser::number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return counted() && json_sax_dom_parser::number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t& text)
    {
        return counted() && json_sax_dom_parser::number_float(value, text);
    }
    bool string(json::string_t& value) { return counted() && json_sax_dom_parser::string(value); }
    // Containers count as values too and also raise the depth: "[[1]]" reaches depth 2 and counts
    // three events.
    bool start_object(std::size_t size) { return deeper() && json_sax_dom_parser::start_object(size); }
    bool key(json::string_t& value) { return counted() && json_sax_dom_parser::key(value); }
    bool end_object()
    {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) { return deeper() && json_sax_dom_parser::start_array(size); }
    bool end_array()
    {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    // How many values are read between two looks at the stop token: a few microseconds of work.
    static constexpr unsigned kStopCheckInterval = 1024;

    bool counted()
    {
        // The limit counts every value, key and container start: {"a":[1,2]} is five events.
        if (++events_ > kLayeredJSONMaxValues)
            throw LayeredJSONParsingException(fmt::format("JSON text holds more than {} values", kLayeredJSONMaxValues));
        // The token is read only on every 1024th event (events 1024, 2048 and so on), so a stop
        // request ends the parse within about that many values after it was made.
        if (events_ % kStopCheckInterval == 0 && stop_.stop_requested())
            throw LayeredJSONCancelledException();
        return true;
    }

    bool deeper()
    {
        if (++depth_ > kLayeredJSONMaxDepth)
            throw LayeredJSONParsingException("JSON text is nested too deeply");
        return counted();
    }

    std::stop_token stop_;
    int depth_ = 0;
    unsigned events_ = 0;
};

std::string dumpText(const json& value, int indent)
{
    // Text that is not valid UTF-8 is written with replacement characters rather than refused.
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

const char* const kNoData = "The JSON wrapper holds no data";

// Hands over the value of an owning wrapper, copies a borrowed one.
json takeOver(std::unique_ptr<json>& owned, json*& data)
{
    // A wrapper emptied by FreeData, already handed over, or made without data has no value to
    // give.
    if (data == nullptr)
        throw std::logic_error(kNoData);
    // An owning wrapper gives up its value and is left holding nothing, with data_ null; a
    // borrowed one keeps pointing into its parent and returns a copy.
    if (owned) {
        json value = std::move(*owned);
        owned.reset();
        data = nullptr;
        return value;
    }
    return *data;
}

json takeOverObject(TLayeredJSONObject& value)
{
    // Only a wrapper of this implementation can give up a json; another implementation is refused
    // before anything is taken.
    auto* native = dynamic_cast<TLayeredJSONObjectNative*>(&value);
    if (native == nullptr)
        throw std::invalid_argument("Only JSON objects of the same implementation can be added");
    return native->ReleaseData();
}

} // namespace

json ParseJSONLimited(std::istream& stream, std::stop_token stop)
{
    // Read whole first: the parser walks a contiguous text several times faster than a stream.
    std::ostringstream whole;
    // A null buffer or a stream already at its end leaves the text empty, which the parser then
    // refuses as a syntax error; reading starts at the stream's current position.
    if (stream.rdbuf() != nullptr && stream.peek() != std::char_traits<char>::eof())
        whole << stream.rdbuf();
    // Moving out of the ostringstream takes its buffer without copying the text.
    const std::string text = std::move(whole).str();
    json result;
    LimitedBuilder builder(result, std::move(stop));
    // Syntax errors raise the library's parse_error from the builder, as json::parse does.
    json::sax_parse(text, &builder);
    return result;
}

// ---- object ----

TLayeredJSONObjectNative::TLayeredJSONObjectNative(bool ownsData)
{
    // Without ownsData both pointers stay null, so the wrapper holds nothing until it loads a
    // stream.
    if (ownsData) {
        owned_ = std::make_unique<json>(json::object());
        data_ = owned_.get();
    }
}

TLayeredJSONObjectNative::TLayeredJSONObjectNative(json* borrowed) : data_(borrowed) {}

std::unique_ptr<TLayeredJSONObject> TLayeredJSONObjectNative::Create(bool ownsData)
{
    return std::make_unique<TLayeredJSONObjectNative>(ownsData);
}

void TLayeredJSONObjectNative::FreeData()
{
    owned_.reset();
    data_ = nullptr;
}

void TLayeredJSONObjectNative::SaveToStream(std::ostream& stream, bool compact) const
{
    if (data_ == nullptr)
        throw std::logic_error(kNoData);
    stream << dumpText(*data_, compact ? -1 : 2);
}

void TLayeredJSONObjectNative::LoadFromStream(std::istream& stream, std::stop_token stop)
{
    // Parsed into a new json first, so a parse error, a cancellation or the wrong top-level kind
    // leaves owned_ and data_ as they were; on success a borrowing wrapper becomes owning and no
    // longer refers to its parent.
    auto loaded = std::make_unique<json>(ParseJSONLimited(stream, std::move(stop)));
    if (!loaded->is_object())
        throw LayeredJSONParsingException("Data is not a JSON object");
    owned_ = std::move(loaded);
    data_ = owned_.get();
}

json* TLayeredJSONObjectNative::member(std::string_view name) const
{
    // A wrapper with no data, or one pointing at a non-object, finds nothing, so each Find returns
    // false.
    if (data_ == nullptr || !data_->is_object())
        return nullptr;
    const auto found = data_->find(std::string(name));
    return found == data_->end() ? nullptr : &*found;
}

bool TLayeredJSONObjectNative::FindArray(std::string_view name, std::unique_ptr<TLayeredJSONArray>& value) const
{
    json* found = member(name);
    if (found == nullptr || !found->is_array())
        return false;
    value = std::make_unique<TLayeredJSONArrayNative>(found);
    return true;
}

bool TLayeredJSONObjectNative::FindBoolean(std::string_view name, bool& value) const
{
    json* found = member(name);
    if (found == nullptr || !found->is_boolean())
        return false;
    value = found->get<bool>();
    return true;
}

bool TLayeredJSONObjectNative::FindInt64(std::string_view name, std::int64_t& value) const
{
    json* found = member(name);
    if (found == nullptr || !found->is_number())
        return false;
    // The library keeps non-negative integers as unsigned, so 2^63 lands here and is refused,
    // while 42 is stored.
    if (found->is_number_unsigned()) {
        const auto number = found->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        value = static_cast<std::int64_t>(number);
    } else if (found->is_number_integer()) {
        value = found->get<std::int64_t>();
    }
    // A float such as 3.5 matches neither branch, so the result is true with VALUE unchanged.
    return true;
}

bool TLayeredJSONObjectNative::FindInteger(std::string_view name, std::int32_t& value) const
{
    json* found = member(name);
    if (found == nullptr || !found->is_number())
        return false;
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (found->is_number_unsigned()) {
        const auto number = found->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(highest))
            return false;
        value = static_cast<std::int32_t>(number);
    } else if (found->is_number_integer()) {
        const auto number = found->get<std::int64_t>();
        if (number < lowest || number > highest)
            return false;
        value = static_cast<std::int32_t>(number);
    } else {
        // A float is cut towards zero before the range test: -2.7 gives -2, while 3e9 or a NaN
        // fails the test and gives false.
        const double number = std::trunc(found->get<double>());
        if (!(number >= lowest && number <= highest))
            return false;
        value = static_cast<std::int32_t>(number);
    }
    return true;
}

bool TLayeredJSONObjectNative::FindObject(std::string_view name, std::unique_ptr<TLayeredJSONObject>& value) const
{
    json* found = member(name);
    if (found == nullptr || !found->is_object())
        return false;
    value = std::make_unique<TLayeredJSONObjectNative>(found);
    return true;
}

bool TLayeredJSONObjectNative::FindString(std::string_view name, std::string& value) const
{
    // Cleared before the lookup, so a false result always leaves an empty string.
    value.clear();
    json* found = member(name);
    if (found == nullptr || !found->is_string())
        return false;
    value = found->get<std::string>();
    return true;
}

void TLayeredJSONObjectNative::requireNewMember(std::string_view name) const
{
    if (data_ == nullptr)
        throw std::logic_error(kNoData);
    // The check runs before anything is written or taken, so a duplicate name leaves both this
    // object and the value being added unchanged.
    if (data_->contains(std::string(name)))
        throw LayeredJSONDuplicateMemberException("Duplicate JSON member \"" + std::string(name) + "\"");
}

json& TLayeredJSONObjectNative::newMember(std::string_view name)
{
    requireNewMember(name);
    return (*data_)[std::string(name)];
}

void TLayeredJSONObjectNative::AddArray(std::string_view name, TLayeredJSONArray& value)
{
    auto* native = dynamic_cast<TLayeredJSONArrayNative*>(&value);
    if (native == nullptr)
        throw std::invalid_argument("Only JSON arrays of the same implementation can be added");
    // Checked before the value is taken, so a refused add leaves the array its data.
    requireNewMember(name);
    json taken = native->ReleaseData();
    newMember(name) = std::move(taken);
}

void TLayeredJSONObjectNative::AddBoolean(std::string_view name, bool value) { newMember(name) = value; }

void TLayeredJSONObjectNative::AddInteger(std::string_view name, std::int64_t value) { newMember(name) = value; }

void TLayeredJSONObjectNative::AddObject(std::string_view name, TLayeredJSONObject& value)
{
    // Adding itself would empty this object in takeOverObject before the member is written, so it
    // is refused first.
    if (&value == this)
        throw std::invalid_argument("A JSON object cannot be added to itself");
    requireNewMember(name);
    json taken = takeOverObject(value);
    newMember(name) = std::move(taken);
}

void TLayeredJSONObjectNative::AddString(std::string_view name, std::string_view value)
{
    newMember(name) = std::string(value);
}

json TLayeredJSONObjectNative::ReleaseData() { return takeOver(owned_, data_); }

// ---- array ----

TLayeredJSONArrayNative::TLayeredJSONArrayNative(bool ownsData)
{
    if (ownsData) {
        owned_ = std::make_unique<json>(json::array());
        data_ = owned_.get();
    }
}

TLayeredJSONArrayNative::TLayeredJSONArrayNative(json* borrowed) : data_(borrowed) {}

std::unique_ptr<TLayeredJSONArray> TLayeredJSONArrayNative::Create(bool ownsData)
{
    return std::make_unique<TLayeredJSONArrayNative>(ownsData);
}

json& TLayeredJSONArrayNative::data()
{
    if (data_ == nullptr)
        throw std::logic_error(kNoData);
    return *data_;
}

std::int32_t TLayeredJSONArrayNative::Count() const
{
    // A wrapper with no data counts as empty, so GetObject raises out_of_range for every index.
    return data_ == nullptr ? 0 : static_cast<std::int32_t>(data_->size());
}

std::unique_ptr<TLayeredJSONObject> TLayeredJSONArrayNative::GetObject(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("JSON array index " + std::to_string(index) + " out of range");
    json& element = (*data_)[static_cast<std::size_t>(index)];
    if (!element.is_object())
        throw std::invalid_argument("JSON array element " + std::to_string(index) + " is not an object");
    return std::make_unique<TLayeredJSONObjectNative>(&element);
}

void TLayeredJSONArrayNative::LoadFromStream(std::istream& stream, std::stop_token stop)
{
    auto loaded = std::make_unique<json>(ParseJSONLimited(stream, std::move(stop)));
    if (!loaded->is_array())
        throw LayeredJSONParsingException("Data is not a JSON array");
    owned_ = std::move(loaded);
    data_ = owned_.get();
}

void TLayeredJSONArrayNative::AddString(std::string_view value) { data().push_back(std::string(value)); }

void TLayeredJSONArrayNative::AddObject(TLayeredJSONObject& value)
{
    json& target = data();
    // The object is taken only after data() has confirmed this array holds a value, so a refused
    // add leaves the object its own value.
    target.push_back(takeOverObject(value));
}

void TLayeredJSONArrayNative::ForEachObject(
    const std::function<void(TLayeredJSONObject& object, bool& continueLoop)>& callback) const
{
    bool continueLoop = true;
    // Count is read again on each pass and each element goes through GetObject, so a non-object
    // element raises invalid_argument and ends the loop.
    for (std::int32_t index = 0; continueLoop && index < Count(); ++index) {
        const std::unique_ptr<TLayeredJSONObject> object = GetObject(index);
        // The wrapper handed to CALLBACK borrows the element and is destroyed once the call
        // returns.
        callback(*object, continueLoop);
    }
}

void TLayeredJSONArrayNative::GetStrings(std::vector<std::string>& list) const
{
    // LIST is appended to, never cleared; a wrapper with no data adds nothing.
    if (data_ == nullptr)
        return;
    for (const json& element : *data_)
        list.push_back(element.is_string() ? element.get<std::string>() : dumpText(element, -1));
}

json TLayeredJSONArrayNative::ReleaseData() { return takeOver(owned_, data_); }

void LayersJSONNativeStartup()
{
    // From here on CreateJSONArray and CreateJSONObject make wrappers of this implementation.
    SetDefaultJSONArrayClass(&TLayeredJSONArrayNative::Create);
    SetDefaultJSONObjectClass(&TLayeredJSONObjectNative::Create);
}

void LayersJSONNativeTeardown()
{
    SetDefaultJSONArrayClass(nullptr);
    SetDefaultJSONObjectClass(nullptr);
}
