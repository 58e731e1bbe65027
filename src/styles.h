#pragma once

#include <QColor>
#include <QString>

// The style sheets of the panel's controls, which the control factories set.
// A disabled control takes one grey look, whatever its colours while live; a
// setting that a running motor holds takes a look of its own, under the
// dynamic property `propriete_verrou`.

// The property that marks a control held by the running motor (see
// verrouiller_en_marche); the sheets below select on it.
constexpr char propriete_verrou[] = "verrouille_en_marche";

// The grey of a disabled control's lines, for what a sheet cannot grey.
QString couleur_trait_grise();

// A picture label whose picture is missing.
QString style_image_absente();
// Start, Stop and Index, on their fill colour.
QString style_bouton_action(const QString &fond);
// Speed Mode and Angle Mode.
QString style_mode();
// The direction toggle, both of its looks, and its label.
QString style_rotation();
QString style_label_rotation();
// The speed and angle boxes, with the fill's opacity `alpha` (0 to 255).
QString style_spinbox(int alpha);
QString style_combobox_ports();
// The serial monitor: its title, its text area, the command line, Send and
// Erased.
QString style_label_donnees();
QString style_terminal();
QString style_ligne_commande();
QString style_bouton_envoyer();
QString style_bouton_effacer();
// "Motor running" or "Motor stopped", beside the status.
QString style_label_marche();
// The run state's sheet selects its look on this property: "en_marche",
// "arrete" or "peut_tourner".
constexpr char propriete_etat_marche[] = "etat_marche";
// The fill of the may-be-running look, which its warning mark cuts through.
constexpr QRgb couleur_peut_tourner = 0xffffc83d;
// The alarm of a motor that may run out of reach.
QString style_avis_alarme();
