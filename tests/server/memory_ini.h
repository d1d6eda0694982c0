// IniValues kept in memory, with a record of every write, for tests of the server services.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/ini_values.h"

namespace orvane::test {

class MemoryIni final : public IniValues {
  public:
    using Key = std::pair<std::string, std::string>;

    std::string Read(std::string_view section, std::string_view key,
                     std::string_view fallback) override {
        auto it = values_.find(Key(section, key));
        return it == values_.end() ? std::string(fallback) : it->second;
    }
    bool Write(std::string_view section, std::string_view key, std::string_view value) override {
        values_[Key(section, key)] = value;
        writes_.emplace_back(std::string(section) + "/" + std::string(key));
        return true;
    }

    void Set(std::string_view section, std::string_view key, std::string_view value) {
        values_[Key(section, key)] = value;
    }
    bool Has(std::string_view section, std::string_view key) const {
        return values_.count(Key(section, key)) > 0;
    }
    // "section/key" of every write, in order.
    const std::vector<std::string>& Writes() const { return writes_; }

  private:
    std::map<Key, std::string> values_;
    std::vector<std::string> writes_;
};

}  // namespace orvane::test
