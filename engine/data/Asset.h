// Base of everything Resources loads by path, and the plain asset kinds the data layer itself
// provides: text, bytes and typed data assets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    // The resource path it was loaded from, without extension; empty for assets made in code.
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

private:
    std::string path_;
};

// A text file (.txt, .json, .csv) as it is on disk.
class TextAsset : public Asset {
public:
    std::string text;
};

// A binary file (.bytes, .vox) as it is on disk.
class BytesAsset : public Asset {
public:
    std::vector<uint8_t> bytes;
};

// Base of typed data assets: JSON files of registered field values, e.g. the level catalogue.
// A derived type registers with RegisterType and is then loaded with Resources::Load<Derived>.
class DataAsset : public Asset {
public:
    ~DataAsset() override = default;
};

} // namespace engine
