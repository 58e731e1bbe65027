// What the panel knows of the motor, and what the window shows of it, without
// a window: sequences of what happened on the line, each followed by what
// the panel then knows and shows.
#include "savoir_moteur.h"

#include <QTest>

namespace {

// Two ports are needed to tell an alarm about a port that was left from the state of the port now
// open.
const QString portA = QStringLiteral("/dev/ttyUSB0");
const QString portB = QStringLiteral("/dev/ttyUSB1");

// One event per word: "open:P", "lost", "leave"; "start:mode:speed:angle"
// (whole), "startcut:..." (the speed went out, nothing after it),
// "startnone:..." (nothing went out); "stop", "stopfail"; "speed:N",
// "speedfail:N", "angle:N"; "typed:TEXT", "typedfail:TEXT".
void apply(SavoirMoteur &s, const QStringList &events)
{
    for (const QString &event : events) {
        // A word without a colon gives one part, its name. Events with arguments must carry all
        // the parts read below, because at() does not accept an index past the end.
        const QStringList part = event.split(u':');
        const QString &name = part.at(0);
        if (name == QLatin1String("open")) {
            // Any letter other than A opens the second port.
            s.lien_ouvert(part.at(1) == QLatin1String("A") ? portA : portB);
        } else if (name == QLatin1String("lost")) {
            s.lien_perdu();
        } else if (name == QLatin1String("leave")) {
            s.lien_quitte();
        } else if (name.startsWith(QLatin1String("start"))) {
            // The setpoint holds what went out before the start stopped: speed and angle stay
            // unset unless their command left.
            Consigne c;
            c.mode = part.at(1);
            // "startnone:vitesse" may therefore be written without a speed, as this branch never
            // reads the third part.
            if (name != QLatin1String("startnone"))
                c.vitesse = part.at(2).toInt();
            // The angle goes out after the speed, so a cut start has none, and a start in speed
            // mode has none either.
            if (name == QLatin1String("start") && c.mode == QLatin1String("angle"))
                c.angle = part.at(3).toInt();
            // The two flags give three cases: whole (true, false), cut after the speed (false,
            // false) and nothing sent (false, true).
            s.depart(c, name == QLatin1String("start"), name == QLatin1String("startnone"));
        } else if (name == QLatin1String("stop") || name == QLatin1String("stopfail")) {
            s.arret(name == QLatin1String("stop"));
        } else if (name.startsWith(QLatin1String("speed"))) {
            // The same call reports success and failure. On "speedfail" the number is the speed
            // that was wanted, not one that the motor received.
            s.vitesse_envoyee(part.at(1).toInt(), name == QLatin1String("speed"));
        } else if (name == QLatin1String("angle")) {
            s.angle_envoye(part.at(1).toInt(), true);
        } else if (name.startsWith(QLatin1String("typed"))) {
            // section() takes the text behind the first colon whole, so a typed text may hold
            // colons itself, which part.at(1) would cut off.
            s.commande_tapee(event.section(u':', 1), name == QLatin1String("typed"));
        } else {
            // QFAIL records the failure and leaves this helper only. The calling test goes on and
            // may report further mismatches that come from the event not applied.
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
        }
    }
}

// The run controls as "+e": shown or hidden, enabled or disabled, in the
// order start stop index rotation speed angle speed-mode angle-mode send
// command-line.
QString codes(const VueCommandes &v)
{
    // Both flags of a control are written even when it is hidden, so "-e" and "-d" differ. That
    // catches a control that would appear in the wrong state once it is shown.
    QStringList out;
    for (const EtatControle &c :
         {v.start, v.stop, v.index, v.rotation, v.vitesse, v.angle, v.mode_vitesse, v.mode_angle, v.envoyer, v.ligne})
        out.append(QString(c.visible ? u'+' : u'-') + QChar(c.actif ? u'e' : u'd'));
    return out.join(u' ');
}

// "mode speed angle" of the setpoint held, "-" for a value not known; empty
// when none is held.
QString held(const VueCommandes &v)
{
    // A null string means that no setpoint is held. QCOMPARE treats it as equal to the empty text
    // in the rows.
    if (!v.consigne_tenue)
        return QString();
    // A start at 120 in speed mode gives "vitesse 120 -", and a start of which neither value is
    // known gives "vitesse - -".
    const Consigne &c = *v.consigne_tenue;
    return QStringLiteral("%1 %2 %3")
        .arg(c.mode, c.vitesse ? QString::number(*c.vitesse) : QStringLiteral("-"),
             c.angle ? QString::number(*c.angle) : QStringLiteral("-"));
}

// The same codes hold for both mode buttons: without a port the angle field stays hidden even with
// angle mode checked.
const QString disconnected = QStringLiteral("+d -d +d +d +d -e +d +d +d +d");
// Idle, Stop hidden: enabled from a port's opening until a Stop.
const QString connected = QStringLiteral("+e -e +e +e +e -e +e +e +e +e");
// Differs from the idle panel in speed mode at one place, the sixth, where the angle field is now
// shown.
const QString connectedAngle = QStringLiteral("+e -e +e +e +e +e +e +e +e +e");
// After a Stop the hidden Stop button is disabled as well; the next opening of a port enables it
// again.
const QString idle = QStringLiteral("+e -d +e +e +e -e +e +e +e +e");
// Stop takes the place of Start. The speed field is greyed, the mode buttons are hidden, and
// index, rotation, send and the command line stay usable.
const QString running = QStringLiteral("-d +e +e +e +d -d +d +d +e +e");
// In angle mode the angle field and both mode buttons stay in view, but greyed.
const QString runningAngle = QStringLiteral("-d +e +e +e +d +d +d +d +e +e");
// The motor may be turning but no command can reach it: Stop remains visible and everything is
// disabled. Start stays hidden, unlike on a panel that was left with its motor stopped.
const QString outOfReach = QStringLiteral("-d +d +d +d +d -d +d +d +d +d");
const QString outOfReachAngle = QStringLiteral("-d +d +d +d +d +d +d +d +d +d");

} // namespace

// Lets QTest keep the state as a typed column that addColumn fills and QFETCH reads.
Q_DECLARE_METATYPE(EtatMarche)

class TestSavoirMoteur : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void speedSentAgain_data();
    void speedSentAgain();
};

// Each row gives a full history from a fresh object, so rows do not depend on one another. The
// text columns for alarm and setpoint are empty when there is nothing to show.
void TestSavoirMoteur::shown_data()
{
    QTest::addColumn<QString>("mode"); // the mode button checked
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<EtatMarche>("state");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("portLocked");

    const QString v = QStringLiteral("vitesse");
    const QString a = QStringLiteral("angle");
    const auto none = EtatMarche::Aucun;
    const auto stopped = EtatMarche::Arrete;
    const auto runs = EtatMarche::EnMarche;
    const auto may = EtatMarche::PeutTourner;

    // The plain life of a panel.
    QTest::newRow("start-up") << v << QStringList{} << disconnected << none << ""
                              << "" << false;
    QTest::newRow("start-up, angle mode checked") << a << QStringList{} << disconnected << none << ""
                                                  << "" << false;
    // Opening a port counts as a stopped motor, not as an unknown one: the state goes from Aucun
    // to Arrete without any command.
    QTest::newRow("connected") << v << QStringList{"open:A"} << connected << stopped << ""
                               << "" << false;
    QTest::newRow("connected, angle mode") << a << QStringList{"open:A"} << connectedAngle << stopped << ""
                                           << "" << false;
    // The port is locked while it is open and its motor runs or may run; once the link is gone the
    // lock is released, as the rows for a port left or lost show.
    QTest::newRow("running") << v << QStringList{"open:A", "start:vitesse:120"} << running << runs << ""
                             << "vitesse 120 -" << true;
    QTest::newRow("running, angle mode") << a << QStringList{"open:A", "start:angle:120:90"} << runningAngle << runs
                                         << ""
                                         << "angle 120 90" << true;
    QTest::newRow("stopped") << v << QStringList{"open:A", "start:vitesse:120", "stop"} << idle << stopped << ""
                             << "" << false;
    // A Stop changes the panel even when nothing ran: the codes go from connected to idle.
    QTest::newRow("a Stop while stopped") << v << QStringList{"open:A", "stop"} << idle << stopped << ""
                                          << "" << false;
    QTest::newRow("connected again after a Stop")
        << v << QStringList{"open:A", "start:vitesse:120", "stop", "leave", "open:A"} << connected << stopped << ""
        << "" << false;
    QTest::newRow("left while idle") << v << QStringList{"open:A", "leave"} << disconnected << none << ""
                                     << "" << false;
    QTest::newRow("lost while idle") << v << QStringList{"open:A", "lost"} << disconnected << none << ""
                                     << "" << false;
    QTest::newRow("speed change while running")
        << v << QStringList{"open:A", "start:vitesse:120", "speed:200"} << running << runs << ""
        << "vitesse 200 -" << true;

    // a: the port of a running motor left by any path.
    QTest::newRow("a: left for the placeholder")
        << v << QStringList{"open:A", "start:vitesse:120", "leave"} << outOfReach << may << texte_alerte_port(portA)
        << "vitesse 120 -" << false;
    // State and setpoint belong to the open port, so the second one starts out stopped and with no
    // setpoint. The alarm still names the first.
    QTest::newRow("a: left for another port, which shows its own state")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B"} << connected << stopped
        << texte_alerte_port(portA) << "" << false;
    QTest::newRow("a: a stop on the other port leaves the alarm for the first")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B", "stop"} << idle << stopped
        << texte_alerte_port(portA) << "" << false;
    QTest::newRow("a: a $O0 typed on the other port leaves the alarm for the first")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B", "typed:$O0"} << idle << stopped
        << texte_alerte_port(portA) << "" << false;
    // Opening the port again does not prove that the motor stopped. The state remains PeutTourner
    // with the old setpoint, and the alarm changes from naming the port to the text for a
    // reconnection.
    QTest::newRow("a: back on its port, a Stop is owed")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B", "leave", "open:A"} << running << may
        << texte_alerte_reconnecte << "vitesse 120 -" << true;
    QTest::newRow("a: only a Stop that went out on its port clears it")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:A", "stop"} << idle << stopped << ""
        << "" << false;
    // A failed Stop is remembered: the loss that follows shows the text for a missed stop instead
    // of the one for a lost link.
    QTest::newRow("a: a Stop that did not go out on its port clears nothing")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:A", "stopfail", "lost"} << outOfReach << may
        << texte_alerte_stop_manque << "vitesse 120 -" << false;
    // Two motors are tracked at once. The codes, the state and the setpoint of 60 are those of the
    // open port, while the alarm is about the other.
    QTest::newRow("a: a motor started on the other port too")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B", "start:vitesse:60"} << running << runs
        << texte_alerte_port(portA) << "vitesse 60 -" << true;
    // One alarm line for each port, in the order in which they were left. The state and the
    // setpoint come from the last one.
    QTest::newRow("a: both left: the one left last is shown")
        << v << QStringList{"open:A", "start:vitesse:120", "leave", "open:B", "start:vitesse:60", "leave"} << outOfReach
        << may << texte_alerte_port(portA) + u'\n' + texte_alerte_port(portB) << "vitesse 60 -" << false;

    // Losses.
    QTest::newRow("lost while running") << v << QStringList{"open:A", "start:vitesse:120", "lost"} << outOfReach << may
                                        << texte_alerte_lien_perdu << "vitesse 120 -" << false;
    QTest::newRow("lost while running, then its port again")
        << v << QStringList{"open:A", "start:vitesse:120", "lost", "open:A"} << running << may
        << texte_alerte_reconnecte << "vitesse 120 -" << true;
    // The same loss is told in another text once a different port is open, because the alarm then
    // has to name the port it means.
    QTest::newRow("lost, then another port") << v << QStringList{"open:A", "start:vitesse:120", "lost", "open:B"}
                                             << connected << stopped << texte_alerte_port(portA) << "" << false;
    QTest::newRow("Stop not sent, then lost")
        << v << QStringList{"open:A", "start:vitesse:120", "stopfail", "lost"} << outOfReach << may
        << texte_alerte_stop_manque << "vitesse 120 -" << false;
    // The speed had gone out before the cut, so the motor is taken as one that may turn, with 120
    // as its setpoint.
    QTest::newRow("start cut by a loss") << v << QStringList{"open:A", "startcut:vitesse:120", "lost"} << outOfReach
                                         << may << texte_alerte_lien_perdu << "vitesse 120 -" << false;
    // Contrast with the row above: as nothing went out, the loss is that of an idle port and
    // raises no alarm.
    QTest::newRow("start that reached nothing changes nothing")
        << v << QStringList{"open:A", "startnone:vitesse", "lost"} << disconnected << none << ""
        << "" << false;

    // c: commands typed in the command line.
    QTest::newRow("c: typed $L1 $C300 $O1 is a start at 300")
        << v << QStringList{"open:A", "typed:$L1", "typed:$C300", "typed:$O1"} << running << runs << ""
        << "vitesse 300 -" << true;
    // The start command alone makes the motor run. The mode is then vitesse and both values are
    // unknown, so held() gives two dashes.
    QTest::newRow("c: typed $O1 with nothing known of the speed")
        << v << QStringList{"open:A", "typed:$O1"} << running << runs << ""
        << "vitesse - -" << true;
    QTest::newRow("c: typed $O1 not sent starts nothing")
        << v << QStringList{"open:A", "typedfail:$O1"} << connected << stopped << ""
        << "" << false;
    QTest::newRow("c: typed $O0 while running is a stop")
        << v << QStringList{"open:A", "start:vitesse:120", "typed:$O0"} << idle << stopped << ""
        << "" << false;
    QTest::newRow("c: typed $O0 after a reconnection clears the alarm")
        << v << QStringList{"open:A", "start:vitesse:120", "lost", "open:A", "typed:$O0"} << idle << stopped << ""
        << "" << false;
    QTest::newRow("c: typed $O0 that did not go out is a missed stop")
        << v << QStringList{"open:A", "start:vitesse:120", "typedfail:$O0", "lost"} << outOfReach << may
        << texte_alerte_stop_manque << "vitesse 120 -" << false;
    // A typed angle is held even in speed mode, where a start from the panel leaves it unset.
    QTest::newRow("c: a typed speed while running is the new setpoint")
        << v << QStringList{"open:A", "start:vitesse:120", "typed:$C180", "typed:$A45"} << running << runs << ""
        << "vitesse 180 45" << true;
    // The match is exact: a speed without digits, extra digits, a lower-case letter and a trailing
    // blank are all passed over. Text must already be trimmed when it gets here.
    QTest::newRow("c: other typed text changes nothing")
        << v << QStringList{"open:A", "typed:$C", "typed:$O10", "typed:$c300", "typed:$O1 "} << connected << stopped
        << ""
        << "" << false;

    // f: a loss in angle mode keeps the last setpoint in view.
    QTest::newRow("f: lost in angle mode, whatever mode button is checked")
        << v << QStringList{"open:A", "start:angle:120:90", "lost"} << outOfReachAngle << may << texte_alerte_lien_perdu
        << "angle 120 90" << false;

    // b: the setpoint that went out is the one held.
    QTest::newRow("b: a lowered speed that did not go out")
        << v << QStringList{"open:A", "start:vitesse:300", "speedfail:250", "lost"} << outOfReach << may
        << texte_alerte_lien_perdu << "vitesse 300 -" << false;
}

// Replays the events on a fresh object, derives the view from it and the checked mode, and
// compares the view field by field. Label and held settings are derived here from other columns,
// so that rows need not repeat them.
void TestSavoirMoteur::shown()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, events);
    QFETCH(QString, codes);
    QFETCH(EtatMarche, state);
    QFETCH(QString, alarm);
    QFETCH(QString, held);
    QFETCH(bool, portLocked);

    SavoirMoteur s;
    apply(s, events);
    const VueCommandes v = vue_commandes(s, mode);
    // The local QString codes hides the helper of the same name, so the call needs the leading
    // colons; held below is the same case.
    QCOMPARE(::codes(v), codes);
    QCOMPARE(v.etat_marche, state);
    // The last branch stands for PeutTourner. A state added to the enum would fall into it as well
    // and needs its own branch.
    const QString label = state == EtatMarche::Aucun      ? QString()
                          : state == EtatMarche::Arrete   ? texte_moteur_arrete
                          : state == EtatMarche::EnMarche ? texte_moteur_en_marche
                                                          : texte_moteur_peut_tourner;
    QCOMPARE(v.texte_marche, label);
    QCOMPARE(v.alarme, alarm);
    QCOMPARE(::held(v), held);
    // The settings are held exactly when there is a setpoint to show, so the flag and the text
    // cannot drift apart.
    QCOMPARE(v.reglages_tenus, !held.isEmpty());
    QCOMPARE(v.port_verrouille, portLocked);
    // A Stop greyed out says why.
    QCOMPARE(v.infobulle_stop.isEmpty(), !(v.stop.visible && !v.stop.actif));
}

// The speed is sent again when the port of a motor that runs or may run is open, the speed last
// sent is known, and it differs from the one in the window. The rows take these conditions away
// one at a time.
void TestSavoirMoteur::speedSentAgain_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("window"); // the speed box
    QTest::addColumn<int>("again");  // -1: nothing to send

    // The failed 250 leaves 300 as the speed held. Once the port is back, the window's 250 differs
    // from it and is returned.
    QTest::newRow("b: lowered during the loss, sent once the port is back")
        << QStringList{"open:A", "start:vitesse:300", "speedfail:250", "lost", "open:A"} << 250 << 250;
    QTest::newRow("b: not while the port is away")
        << QStringList{"open:A", "start:vitesse:300", "speedfail:250", "lost"} << 250 << -1;
    // The open port is not the one whose motor got 300, so sending 250 there would address another
    // motor.
    QTest::newRow("b: not on another port")
        << QStringList{"open:A", "start:vitesse:300", "speedfail:250", "lost", "open:B"} << 250 << -1;
    QTest::newRow("the same speed") << QStringList{"open:A", "start:vitesse:300"} << 300 << -1;
    QTest::newRow("a stopped motor") << QStringList{"open:A", "start:vitesse:300", "stop"} << 250 << -1;
    // No loss is needed: the typed 999 replaces 200 as the speed held, and the window's 250
    // differs from it.
    QTest::newRow("a typed speed above the window's")
        << QStringList{"open:A", "start:vitesse:200", "typed:$C999"} << 250 << 250;
    // The motor runs, but with no speed to compare against nothing is sent.
    QTest::newRow("no speed known") << QStringList{"open:A", "typed:$O1"} << 250 << -1;
}

void TestSavoirMoteur::speedSentAgain()
{
    QFETCH(QStringList, events);
    QFETCH(int, window);
    QFETCH(int, again);

    SavoirMoteur s;
    apply(s, events);
    // The -1 of the table stands for an empty optional, which lets one integer column cover both
    // outcomes.
    QCOMPARE(vitesse_a_renvoyer(s, window).value_or(-1), again);
}

// Provides a QCoreApplication but no graphical one, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSavoirMoteur)
#include "tst_savoir_moteur.moc"
