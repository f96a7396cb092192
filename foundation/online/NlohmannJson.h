#pragma once

// The JSON layer's implementation over nlohmann::json. Its start-up step registers it as the
// default for CreateJSONArray and CreateJSONObject.

#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/online/JsonLayer.h"

// Deeper nesting is refused when loading: the writer recurses once per level.
inline constexpr int kLayeredJSONMaxDepth = 512;

// More values (members' names included) are refused when loading. The largest reply of a web
// service the program reads (a breach list) holds some ten thousand; building and freeing a
// value costs memory and time however small its text, so a reply of the full size cap made of
// tiny values would otherwise hold a job for seconds.
inline constexpr unsigned kLayeredJSONMaxValues = 100000;

// Parses TEXT from the stream's position to its end, refusing nesting deeper than
// kLayeredJSONMaxDepth and more than kLayeredJSONMaxValues values (LayeredJSONParsingException),
// and ending with LayeredJSONCancelledException soon after a stop request on STOP. The work is
// linear in the text's length.
nlohmann::json ParseJSONLimited(std::istream& stream, std::stop_token stop);

class TLayeredJSONObjectNative : public TLayeredJSONObject {
public:
    // True creates an empty object; false leaves the wrapper without data.
    explicit TLayeredJSONObjectNative(bool ownsData);
    // A wrapper that borrows VALUE (an object) from its parent.
    explicit TLayeredJSONObjectNative(nlohmann::json* borrowed);
    static std::unique_ptr<TLayeredJSONObject> Create(bool ownsData);

    void FreeData() override;
    void SaveToStream(std::ostream& stream, bool compact) const override;
    using TLayeredJSONObject::LoadFromStream;
    void LoadFromStream(std::istream& stream, std::stop_token stop) override;

    bool FindArray(std::string_view name, std::unique_ptr<TLayeredJSONArray>& value) const override;
    bool FindBoolean(std::string_view name, bool& value) const override;
    bool FindInt64(std::string_view name, std::int64_t& value) const override;
    bool FindInteger(std::string_view name, std::int32_t& value) const override;
    bool FindObject(std::string_view name, std::unique_ptr<TLayeredJSONObject>& value) const override;
    bool FindString(std::string_view name, std::string& value) const override;

    void AddArray(std::string_view name, TLayeredJSONArray& value) override;
    void AddBoolean(std::string_view name, bool value) override;
    void AddInteger(std::string_view name, std::int64_t value) override;
    void AddObject(std::string_view name, TLayeredJSONObject& value) override;
    void AddString(std::string_view name, std::string_view value) override;

    bool OwnsData() const { return owned_ != nullptr; }
    // The wrapped object, or null.
    nlohmann::json* Data() const { return data_; }
    // Hands the value over when owned (the wrapper is left without data); copies a borrowed one.
    nlohmann::json ReleaseData();

private:
    nlohmann::json* member(std::string_view name) const;
    void requireNewMember(std::string_view name) const;
    nlohmann::json& newMember(std::string_view name);

    std::unique_ptr<nlohmann::json> owned_;
    nlohmann::json* data_ = nullptr;
};

class TLayeredJSONArrayNative : public TLayeredJSONArray {
public:
    explicit TLayeredJSONArrayNative(bool ownsData);
    explicit TLayeredJSONArrayNative(nlohmann::json* borrowed);
    static std::unique_ptr<TLayeredJSONArray> Create(bool ownsData);

    std::int32_t Count() const override;
    std::unique_ptr<TLayeredJSONObject> GetObject(std::int32_t index) const override;
    using TLayeredJSONArray::LoadFromStream;
    void LoadFromStream(std::istream& stream, std::stop_token stop) override;
    void AddString(std::string_view value) override;
    void AddObject(TLayeredJSONObject& value) override;
    void ForEachObject(
        const std::function<void(TLayeredJSONObject& object, bool& continueLoop)>& callback) const override;
    void GetStrings(std::vector<std::string>& list) const override;

    nlohmann::json* Data() const { return data_; }
    nlohmann::json ReleaseData();

private:
    nlohmann::json& data();

    std::unique_ptr<nlohmann::json> owned_;
    nlohmann::json* data_ = nullptr;
};

// Start-up: registers the two classes as the defaults. Tear-down: removes them.
void LayersJSONNativeStartup();
void LayersJSONNativeTeardown();
