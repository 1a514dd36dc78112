// The texts the program prints, written here once for the tests, fuzzers and
// benchmarks that check them: its three questions and its messages, byte for
// byte as a person sees them.
#pragma once

#include <string_view>

namespace chemins::test {

inline constexpr std::string_view kSizePrompt = "Taille de la matrice : ";
inline constexpr std::string_view kNamesPrompt =
    "Y-a t'il un fichier texte pour les chemins ? 1 pour oui, 0 pour non : ";
inline constexpr std::string_view kWidthPrompt = "Combien de personnages y a t-il : ";
inline constexpr std::string_view kUnusableMessage = "Matrice non utilisable, impossible";
inline constexpr std::string_view kNoMemoryMessage = "Memoire insuffisante, impossible";
inline constexpr std::string_view kOutputLostMessage = "Ecriture impossible sur la sortie standard\n";

}  // namespace chemins::test
