// The options that give the program's first and third answers instead of
// taking them from the files' layout, with the same letters, bounds and help
// in every tool that reads the two files.
#pragma once

#include <string_view>

#include "command_line.h"

namespace chemins::file_checks {

// Their ids; a tool numbers its own options from kFirstToolOption on.
enum AnswerOption { kSizeOption, kWidthOption, kFirstToolOption };

constexpr command_line::OptionRule kSizeRule = command_line::integer(kSizeOption, 't', "taille", "taille", 1);
constexpr command_line::OptionRule kWidthRule =
    command_line::integer(kWidthOption, 'l', "largeur", "largeur");

constexpr std::string_view kAnswerOptionsHelp =
    "  -t, --taille=TAILLE     le nombre de points, première réponse (par défaut,\n"
    "                          le nombre d'entiers de la première ligne de\n"
    "                          matrice.txt)\n"
    "  -l, --largeur=LARGEUR   la largeur des noms, troisième réponse (par défaut,\n"
    "                          la longueur de la première ligne de texte.txt, sans\n"
    "                          la fin de ligne, moins un)\n";

}  // namespace chemins::file_checks
