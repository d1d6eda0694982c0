// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding), as the server speaks it in both
// directions. Bytes travel in std::string, which holds zero bytes as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

std::string Base64Encode(std::string_view bytes);

// ASCII white space is skipped (servers end bodies with a line break). Nullopt for any other
// character outside the alphabet, misplaced padding or an incomplete group.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace orvane
