#pragma once

// A small JSON interface of our own for the online features: abstract objects and arrays with
// typed lookups and additions, loaded from and saved to streams, made by one registered factory.
//
// Ownership: a wrapper made with AOwnsData true, or one that loaded a stream, owns its value. The
// wrappers handed out by FindArray, FindObject and GetObject borrow a value of their parent: they
// must not outlive it, and adding to the parent may invalidate them.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Loaded text parsed but was not of the expected top-level kind, or nested beyond the limit.
class LayeredJSONParsingException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member name that is already present was added again.
class LayeredJSONDuplicateMemberException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A stop request ended the loading of a text.
class LayeredJSONCancelledException : public std::runtime_error {
public:
    LayeredJSONCancelledException() : std::runtime_error("cancelled") {}
};

class TLayeredJSONArray;

// Member names are matched exactly, letter case included. A missing member or a member of another
// kind makes a Find operation return false.
class TLayeredJSONObject {
public:
    virtual ~TLayeredJSONObject() = default;

    virtual void FreeData() = 0;
    // Compact: no blanks or line breaks; otherwise indented by two. UTF-8, written at the stream's
    // position.
    virtual void SaveToStream(std::ostream& stream, bool compact) const = 0;
    // Parses from the stream's position to its end. Text that is not JSON raises the parser's
    // error; another top-level kind raises LayeredJSONParsingException("Data is not a JSON object").
    // On any failure the object keeps its previous value.
    void LoadFromStream(std::istream& stream) { LoadFromStream(stream, {}); }
    // The same; a stop request on STOP ends the loading soon after with
    // LayeredJSONCancelledException, however large the text.
    virtual void LoadFromStream(std::istream& stream, std::stop_token stop) = 0;

    virtual bool FindArray(std::string_view name, std::unique_ptr<TLayeredJSONArray>& value) const = 0;
    virtual bool FindBoolean(std::string_view name, bool& value) const = 0;
    // True for any number; only an integer that fits 64 signed bits is stored, a fraction leaves
    // VALUE as it was. An unsigned number above the signed range gives false.
    virtual bool FindInt64(std::string_view name, std::int64_t& value) const = 0;
    // True for a number that fits 32 signed bits; a fraction is cut towards zero.
    virtual bool FindInteger(std::string_view name, std::int32_t& value) const = 0;
    virtual bool FindObject(std::string_view name, std::unique_ptr<TLayeredJSONObject>& value) const = 0;
    // VALUE is emptied first.
    virtual bool FindString(std::string_view name, std::string& value) const = 0;

    // The Add operations raise LayeredJSONDuplicateMemberException for a name already present.
    // An added array or object that owns its value hands it over and is left empty; a borrowed one
    // is copied, so its parent keeps its own.
    virtual void AddArray(std::string_view name, TLayeredJSONArray& value) = 0;
    virtual void AddBoolean(std::string_view name, bool value) = 0;
    virtual void AddInteger(std::string_view name, std::int64_t value) = 0;
    virtual void AddObject(std::string_view name, TLayeredJSONObject& value) = 0;
    virtual void AddString(std::string_view name, std::string_view value) = 0;
};

class TLayeredJSONArray {
public:
    virtual ~TLayeredJSONArray() = default;

    virtual std::int32_t Count() const = 0;
    // A borrowing wrapper of element INDEX. Raises std::out_of_range past the end and
    // std::invalid_argument for an element that is not an object.
    virtual std::unique_ptr<TLayeredJSONObject> GetObject(std::int32_t index) const = 0;
    // As for objects, with "Data is not a JSON array".
    void LoadFromStream(std::istream& stream) { LoadFromStream(stream, {}); }
    virtual void LoadFromStream(std::istream& stream, std::stop_token stop) = 0;
    virtual void AddString(std::string_view value) = 0;
    // Takes over an owned value, copies a borrowed one (as TLayeredJSONObject::AddObject).
    virtual void AddObject(TLayeredJSONObject& value) = 0;
    // Calls CALLBACK for each element from index 0 until the last or until it clears CONTINUELOOP.
    virtual void ForEachObject(const std::function<void(TLayeredJSONObject& object, bool& continueLoop)>& callback)
        const = 0;
    // Appends each element's text; an element that is not a string is appended as compact JSON.
    virtual void GetStrings(std::vector<std::string>& list) const = 0;
};

// What a registered implementation supplies in place of a class reference.
using TLayeredJSONObjectClass = std::unique_ptr<TLayeredJSONObject> (*)(bool ownsData);
using TLayeredJSONArrayClass = std::unique_ptr<TLayeredJSONArray> (*)(bool ownsData);

// The last registration wins; null removes it.
void SetDefaultJSONArrayClass(TLayeredJSONArrayClass create);
void SetDefaultJSONObjectClass(TLayeredJSONObjectClass create);
// Without a registered class these raise std::runtime_error("No default class for new JSON objects set").
std::unique_ptr<TLayeredJSONArray> CreateJSONArray(bool ownsData);
std::unique_ptr<TLayeredJSONObject> CreateJSONObject(bool ownsData);

// Start-up and tear-down: no default classes.
void LayersJSONBaseStartup();
void LayersJSONBaseTeardown();
