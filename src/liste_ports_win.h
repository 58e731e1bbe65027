#pragma once

#include "ports_serie.h"

// The two sources of the Windows port list, which lister_ports
// merges: the device manager's ports (with their descriptions), and the
// system's map of serial devices (names only).
QList<DescriptionPort> ports_de_setupapi();
QList<DescriptionPort> ports_du_registre();

// Whether `ports` holds `nom`; Windows port names ignore case.
bool contient_port(const QList<DescriptionPort> &ports, const QString &nom);
