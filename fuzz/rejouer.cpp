// Runs a fuzz target's checks once on each file of its seed corpus, so that
// every build, compiler and sanitizer alike, keeps them.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir dossier(QString::fromLocal8Bit(argv[1]));
    const QStringList fichiers = dossier.entryList(QDir::Files, QDir::Name);
    for (const QString &nom : fichiers) {
        QFile fichier(dossier.filePath(nom));
        if (!fichier.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(fichier.fileName()));
            return 1;
        }
        const QByteArray octets = fichier.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(octets.constData()), size_t(octets.size()));
    }
    std::printf("%lld inputs of %s: invariants hold\n", static_cast<long long>(fichiers.size()), argv[1]);
    return fichiers.isEmpty() ? 1 : 0;
}
