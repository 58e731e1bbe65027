#pragma once

#include "ports_serie.h"

// The two sources of the Windows port list, which lister_ports
// merges: the device manager's ports (with their descriptions), and the
// system's map of serial devices (names only).
QList<DescriptionPort> ports_de_setupapi();
QList<DescriptionPort> ports_du_registre();

// Whether `ports` holds `nom`; Windows port names ignore case.
bool contient_port(const QList<DescriptionPort> &ports, const QString &nom);

// A port as the device manager describes it: its friendly name without the
// port's name that ends it, else the device's description.
DescriptionPort decrire_port(const QString &nom, const QString &nom_convivial, const QString &description_appareil);

// Fills in the USB vendor and product ids and the serial number of `port`
// from its device's hardware ids (newline-separated) and instance id, and the
// instance id of the device above it: a USB adapter's serial number ends its
// instance id.
void identifier_usb(DescriptionPort &port, const QString &ids_materiel, const QString &instance,
                    const QString &instance_parent);
