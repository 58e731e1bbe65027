#pragma once

class QApplication;

// The panel's start-up once the application object exists: the program's
// own directory as working directory, the fonts, the global style, then the
// window until it is closed. Returns the event loop's result.
int lancer_panneau(QApplication &application);
