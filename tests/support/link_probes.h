#pragma once

#include <QByteArray>
#include <QtGlobal>

class PtyDevice;
class SerialCommunication;

// CPU time of the whole process, all threads.
qint64 processCpuNs();

// The device sends `bytes`; returns once they have all reached the link (the
// port's own buffer or the link's line buffer), as the poll tick finds them after its
// 200 ms. Polls without naps: a stream may take hundreds of reads.
[[nodiscard]] bool deliver(PtyDevice &device, const SerialCommunication &link, const QByteArray &bytes);
