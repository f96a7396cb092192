#pragma once

// The JSON layer's implementation over nlohmann::json. Its start-up step registers it as the
// default for CreateJSONArray and CreateJSONObject.

#include <memory>

#include <nlohmann/json.hpp>

#include "foundation/online/JsonLayer.h"

// Deeper nesting is refused when loading: the parser and writer recurse once per level.
inline constexpr int kLayeredJSONMaxDepth = 512;

class TLayeredJSONObjectNative : public TLayeredJSONObject {
public:
    // True creates an empty object; false leaves the wrapper without data.
    explicit TLayeredJSONObjectNative(bool ownsData);
    // A wrapper that borrows VALUE (an object) from its parent.
    explicit TLayeredJSONObjectNative(nlohmann::json* borrowed);
    static std::unique_ptr<TLayeredJSONObject> Create(bool ownsData);

    void FreeData() override;
    void SaveToStream(std::ostream& stream, bool compact) const override;
    void LoadFromStream(std::istream& stream) override;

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
    void LoadFromStream(std::istream& stream) override;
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
