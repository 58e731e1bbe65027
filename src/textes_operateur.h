#pragma once

#include "ports_serie.h"
#include "serial_comm.h"

#include <QString>

// What the window tells the operator of the ports and the link, in the
// operator's English.

// What the port list shows of a port beside its name: its description,
// manufacturer, serial number and USB ids, those that are known, on one
// line. Empty when nothing is known.
QString details_port(const DescriptionPort &port);

// The systems whose operators are told different things: group rights and
// lock files are Linux's, COM port names Windows's.
enum class Systeme { Linux, Windows };
#ifdef Q_OS_WIN
constexpr Systeme systeme_du_panneau = Systeme::Windows;
#else
constexpr Systeme systeme_du_panneau = Systeme::Linux;
#endif

// What the status tells of a failed open: the facility's description, then
// what to do for the causes that the operator can remedy (permission, a port
// held by another program, an adapter that is gone), as it is done on
// `systeme`. Empty when the open did not fail.
QString infobulle_echec_ouverture(const EchecOuverture &echec, Systeme systeme = systeme_du_panneau);

// What the status tells once the link has closed itself: what failed, with
// the facility's description, then what to do. Empty without a failure.
QString infobulle_lien_perdu(const PanneLien &panne);
