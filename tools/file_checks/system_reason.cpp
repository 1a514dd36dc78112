/*
 * Maps an errno value passed in by the caller to a French phrase by scanning a constant table, and
 * builds a numbered message from strerror when no row matches; errno itself is never read here, so
 * callers must save it first.
 */
#include "system_reason.h"

#include <cerrno>
#include <cstring>

namespace chemins::file_checks {

namespace {

struct Reason {
  int error;
  const char* text;
};

// Row order matters only if two names share a value on some platform: the first row then wins,
// where duplicate switch cases would not compile. ESTALE and EDQUOT are guarded because not every
// system defines them.
constexpr Reason kReasons[] = {
    {EACCES, "Permission non accordée"},
    {EPERM, "Opération non permise"},
    {ENOENT, "Aucun fichier ou dossier de ce type"},
    {ENOTDIR, "N'est pas un dossier"},
    {EISDIR, "Est un dossier"},
    {EIO, "Erreur d'entrée/sortie"},
    {ENXIO, "Aucun périphérique ou adresse"},
    {ENODEV, "Aucun périphérique de ce type"},
    {ENOMEM, "Pas assez de mémoire"},
    {EMFILE, "Trop de fichiers ouverts"},
    {ENFILE, "Trop de fichiers ouverts dans le système"},
    {ENAMETOOLONG, "Nom de fichier trop long"},
    {ELOOP, "Trop de niveaux de liens symboliques"},
    {EAGAIN, "Ressource temporairement non disponible"},
    {EINVAL, "Argument invalide"},
    {EOVERFLOW, "Valeur trop grande pour le type de données défini"},
#if defined(ESTALE)
    {ESTALE, "Descripteur de fichier NFS obsolète"},
#endif
    {EBADF, "Mauvais descripteur de fichier"},
    {ENOSPC, "Aucun espace disponible sur le périphérique"},
#if defined(EDQUOT)
    {EDQUOT, "Quota de disque dépassé"},
#endif
    {EFBIG, "Fichier trop volumineux"},
    {EROFS, "Système de fichiers accessible en lecture seulement"},
    {EEXIST, "Le fichier existe"},
    {EXDEV, "Lien croisé de périphérique invalide"},
    {EBUSY, "Périphérique ou ressource occupé"},
    {ETXTBSY, "Fichier texte occupé"},
    {ENOTEMPTY, "Le dossier n'est pas vide"},
    {EPIPE, "Relais brisé (pipe)"},
    {EINTR, "Appel système interrompu"},
    {EOPNOTSUPP, "Opération non supportée"},
};

}  // namespace

// Zero matches no row, since errno constants are positive, so it takes the fallback too.
std::string systemReason(int error) {
  for (const Reason& reason : kReasons) {
    if (reason.error == error) {
      return reason.text;
    }
  }
  // On Linux, ERANGE gives "erreur système 34 (...)", the parentheses holding strerror's text in
  // the process's current locale.
  return "erreur système " + std::to_string(error) + " (" + std::strerror(error) + ")";
}

}  // namespace chemins::file_checks
