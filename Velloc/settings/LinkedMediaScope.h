#pragma once
// The scope switch of the linked media check, kept in the defaults domain
// that the application shares with its preview: true searches for linked
// media only in the AAF's folder and the folders inside it.
#include <string_view>

namespace velloc {

// The defaults domain shared by the application and its preview.
inline constexpr std::string_view applicationGroupDefaultsDomain = "K4TQ2WN8RD.com.kestrine.velloc";
inline constexpr std::string_view linkedMediaFolderOnlyKey = "linkedMediaFolderOnly";

// The stored switch; true when the domain cannot be opened or the key holds
// no value.
bool readLinkedMediaFolderOnly();

} // namespace velloc
