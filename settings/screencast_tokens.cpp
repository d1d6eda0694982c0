#include "settings/screencast_tokens.h"

#include <optional>

#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace orvane {

namespace {

bool Keepable(std::string_view s) {
    return !s.empty() && s.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

std::string EncodeScreenCastTokens(const ScreenCastTokens& tokens) {
    std::string text;
    size_t kept = 0;
    for (const auto& [name, token] : tokens) {
        if (!Keepable(name) || !Keepable(token) || kept == kMostScreenCastTokens)
            continue;
        text.append(name).append("\t").append(token).append("\n");
        ++kept;
    }
    return text;
}

ScreenCastTokens DecodeScreenCastTokens(std::string_view text) {
    ScreenCastTokens tokens;
    while (!text.empty() && tokens.size() < kMostScreenCastTokens) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, tab), token = line.substr(tab + 1);
        if (Keepable(name) && Keepable(token))
            tokens[std::string(name)] = std::string(token);
    }
    return tokens;
}

ScreenCastTokens ReadScreenCastTokens(const SettingsStore& store) {
    const std::optional<std::string> text = store.ReadString(settings::kScreenCastTokens);
    return text ? DecodeScreenCastTokens(*text) : ScreenCastTokens{};
}

bool WriteScreenCastTokens(SettingsStore& store, const ScreenCastTokens& tokens) {
    const std::string text = EncodeScreenCastTokens(tokens);
    if (store.ReadString(settings::kScreenCastTokens).value_or(std::string()) == text)
        return true;
    return store.WriteString(settings::kScreenCastTokens, text);
}

}  // namespace orvane
