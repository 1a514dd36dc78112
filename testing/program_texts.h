// The texts the program prints, written here once for the tests, fuzzers and
// benchmarks that check them: its three questions, its messages and the words
// of its edges, byte for byte as a person sees them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace chemins::test {

inline constexpr std::string_view kSizePrompt = "Taille de la matrice : ";
inline constexpr std::string_view kNamesPrompt =
    "Y-a t'il un fichier texte pour les chemins ? 1 pour oui, 0 pour non : ";
inline constexpr std::string_view kWidthPrompt = "Combien de personnages y a t-il : ";
inline constexpr std::string_view kUnusableMessage = "Matrice non utilisable, impossible";
inline constexpr std::string_view kNoMemoryMessage = "Memoire insuffisante, impossible";
inline constexpr std::string_view kOutputLostMessage = "Ecriture impossible sur la sortie standard\n";

// An edge: its source, the arrow, its destination and the end of the edge; a
// point by number is the word and its number from 1, by name its name alone.
inline constexpr std::string_view kEdgePoint = "Point ";
inline constexpr std::string_view kEdgeArrow = " => ";
inline constexpr std::string_view kEdgeEnd = "\t\t";

inline std::string namedEdgeText(std::string_view source, std::string_view destination) {
  return std::string(source).append(kEdgeArrow).append(destination).append(kEdgeEnd);
}

inline std::string numberedEdgeText(std::uint64_t source, std::uint64_t destination) {
  return namedEdgeText(std::string(kEdgePoint) + std::to_string(source),
                       std::string(kEdgePoint) + std::to_string(destination));
}

}  // namespace chemins::test
