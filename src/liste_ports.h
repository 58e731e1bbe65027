#pragma once

#include <QComboBox>
#include <QString>

class QPaintEvent;

// The port box. Its entries hold the device names, which are what gets
// opened; the names show with the monitor's marks for what would act
// (texte_visible), and a name too long for the closed box is elided in its
// middle.
class ListePorts : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // However it is opened: by pointer, by keyboard, by assistive technology.
    void showPopup() override;
    // The current name as the closed box draws it.
    QString texte_affiche() const;

signals:
    // Before the list opens: entries changed now show in it.
    void ouverture();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The list's entries: the name, and the details under it.
void installer_delegue_ports(QComboBox *combo);

// The port list's entries hold under this role what the system tells of the
// port; the list shows it under the port's name.
constexpr int role_details_port = Qt::UserRole + 1;

// Adds a port to the port list: the entry reads the device name, which is
// what gets opened; the details go under it, into its tooltip and into its
// accessible description.
void ajouter_port(QComboBox *combo, const QString &nom, const QString &details);
// Widens the port list's popup to its widest entry, beyond the closed box.
void ajuster_largeur_liste(QComboBox *combo);
