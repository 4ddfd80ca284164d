// Times ScanZoneFile on a generated zone shaped like a gTLD's (delegations of two name servers
// each, some glue) against a hash set of names, beside the hash join a user would write in
// mawk, on the same files, plain and gzip; and the scan's peak memory. See README.md.
//
//   bench_zonefile [--rounds N] [--names N] [--dir DIR] [DELEGATIONS ...]
//   bench_zonefile --scan NAMES ZONE     (the measured child: one scan, figures on stdout)
//   bench_zonefile --generate DIR DELEGATIONS NAMES   (only writes the files, to try by hand)

#include <zlib.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dns/zonefile.h"

namespace {

// Held without the final dot: the code that writes owners adds it, and ScanChild strips it from
// the names it reads.
const QByteArray kOrigin = "example";

// The SplitMix64 step: a fixed mix with no state between calls, so the same k gives the same label
// in the zone and again in the name list. Unsigned overflow wraps, as the mix needs.
quint64 SplitMix(quint64 x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Digits come out lowest first and are appended in reverse: 46 gives 'a' (46 % 36 = 10), then '1',
// and so reads "1a". The do loop makes 0 come out as "0". A 64-bit value takes at most 13 digits,
// within the 16 here.
void AppendBase36(QByteArray *out, quint64 v) {
    char digits[16];
    int n = 0;
    do {
        const int d = static_cast<int>(v % 36);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= 36;
    } while (v);
    while (n)
        out->append(digits[--n]);
}

// Letters from the seed (4 to 11 of them), then the tail that makes the label unique: a zone's
// delegation k ends in "-k", a name outside the zone in "-q-i" (two hyphens, never a zone's).
void AppendLabel(QByteArray *out, quint64 seed, const char *tail, quint64 unique) {
    // h % 8 gives 0 to 7, hence 4 to 11 letters. With the longest tail and 13 digits a label has
    // at most 27 characters, below DNS's limit of 63.
    quint64 h = SplitMix(seed);
    const int letters = 4 + static_cast<int>(h % 8);
    for (int i = 0; i < letters; ++i) {
        h = SplitMix(h);
        out->append(static_cast<char>('a' + h % 26));
    }
    out->append(tail);
    AppendBase36(out, unique);
}

// Depends on k alone, so Generate can write the name list by calling this again with a chosen k
// instead of keeping the owners it wrote.
void AppendOwner(QByteArray *out, quint64 k) {
    AppendLabel(out, k, "-", k);
    out->append('.');
    out->append(kOrigin);
    out->append('.');
}

// gzip written as the zone is generated.
class GzipWriter {
public:
    bool open(const QString &path) {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own, so that gzip -dc can read the file.
        return deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                            Z_DEFAULT_STRATEGY) == Z_OK;
    }
    // Compresses one piece of a single gzip stream. Pass last = true once, with the final piece:
    // it writes the trailer and frees the deflate state, so nothing may be written after it.
    bool write(const QByteArray &data, bool last) {
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_z.avail_in = static_cast<uInt>(data.size());
        std::vector<char> out(1 << 20);
        int rc = Z_OK;
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room. With Z_FINISH the end is Z_STREAM_END, since only then is the trailer out.
        do {
            m_z.next_out = reinterpret_cast<Bytef *>(out.data());
            m_z.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
            const qint64 n = static_cast<qint64>(out.size() - m_z.avail_out);
            if (m_file.write(out.data(), n) != n)
                return false;
        } while (m_z.avail_out == 0 || (last && rc != Z_STREAM_END));
        if (last)
            deflateEnd(&m_z);
        return true;
    }
    qint64 size() const { return m_file.size(); }

private:
    QFile m_file;
    z_stream m_z{};
};

struct Files {
    QString zone, gzip, names;
    qint64 zoneBytes = 0, gzipBytes = 0;
    // How many names of the list the zone delegates; main checks the scan's hits against twice
    // this number.
    qint64 inZone = 0;
};

// A zone of `delegations` delegations (two name servers each; every 50th with glue for its
// own server) and `names` names, half of them delegated in it, in the zone's owner form.
bool Generate(const QString &dir, qint64 delegations, qint64 names, Files *files) {
    files->zone = dir + QStringLiteral("/zone-%1.txt").arg(delegations);
    files->gzip = files->zone + QStringLiteral(".gz");
    files->names = dir + QStringLiteral("/names-%1.txt").arg(delegations);
    QFile zone(files->zone);
    GzipWriter gzip;
    if (!zone.open(QIODevice::WriteOnly) || !gzip.open(files->gzip))
        return false;
    QByteArray chunk;
    chunk.reserve(4 << 20);
    // Today's date in UTC, so zones generated on different days differ in this one field.
    const QByteArray serial =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd")).toLatin1() + "00";
    chunk += kOrigin + ".\t86400\tin\tsoa\ta.nic." + kOrigin + ". hostmaster.nic." + kOrigin +
             ". " + serial + " 1800 900 604800 86400\n";
    for (int i = 0; i < 4; ++i)
        chunk += kOrigin + ".\t172800\tin\tns\t" + char('a' + i) + ".nic." + kOrigin + ".\n";
    for (qint64 k = 0; k < delegations; ++k) {
        // 40000 hosts are shared among the delegations: in a zone of 1,000,000 each serves about
        // 25, so server names repeat as they do when many domains use one provider.
        const quint64 host = SplitMix(k ^ 0x5555) % 40000;
        for (int s = 1; s <= 2; ++s) {
            AppendOwner(&chunk, static_cast<quint64>(k));
            chunk += "\t172800\tin\tns\tns";
            chunk += char('0' + s);
            chunk += ".dns-host";
            AppendBase36(&chunk, host);
            chunk += ".net.\n";
        }
        // k is a multiple of 50 here, so k % 250 + 1 is 1, 51, 101, 151 or 201, a valid last
        // octet. The owner is "ns1." plus the delegation, which is not in the name list, so glue
        // adds no hits.
        if (k % 50 == 0) {
            chunk += "ns1.";
            AppendOwner(&chunk, static_cast<quint64>(k));
            chunk += "\t172800\tin\ta\t192.0.2." + QByteArray::number(k % 250 + 1) + '\n';
        }
        // Flushes 4096 bytes short of the reserved 4 MiB, more than one delegation's lines take,
        // so the buffer does not have to grow. The last delegation flushes too, whatever the size,
        // and ends the gzip stream.
        if (chunk.size() > (4 << 20) - 4096 || k + 1 == delegations) {
            if (zone.write(chunk) != chunk.size() || !gzip.write(chunk, k + 1 == delegations))
                return false;
            // Empties the chunk but keeps its reserved memory for the next lines.
            chunk.resize(0);
        }
    }
    files->zoneBytes = zone.size();
    files->gzipBytes = gzip.size();

    QFile list(files->names);
    if (!list.open(QIODevice::WriteOnly))
        return false;
    files->inZone = 0;
    for (qint64 i = 0; i < names; ++i) {
        // Even i take a delegation until the zone has no more to give; the rest are names outside
        // it. With 1,000,000 names and as many delegations inZone ends at 500,000. The stride
        // scatters the picks over the zone: for i = 400, 200 * 7919 % 1,000,000 is delegation
        // 583,800.
        if (i % 2 == 0 && i / 2 < delegations) {
            // 7919 is prime and divides no zone size given here, so the picks are distinct.
            AppendOwner(&chunk, static_cast<quint64>(i / 2 * 7919 % delegations));
            ++files->inZone;
        } else {
            // Adding 2^40 keeps these seeds apart from the delegations' own, so the letters are
            // not simply those of delegation i.
            AppendLabel(&chunk, static_cast<quint64>(i) + (quint64(1) << 40), "-q-",
                        static_cast<quint64>(i));
            chunk += '.' + kOrigin + '.';
        }
        chunk += '\n';
        if (chunk.size() > (4 << 20) - 4096) {
            list.write(chunk);
            chunk.resize(0);
        }
    }
    return list.write(chunk) == chunk.size();
}

// Reads one figure of this process, given the field with its colon: "VmHWM:   1234 kB" yields
// 1234. Returns -1 if the file can't be opened or has no such line.
qint64 ProcStatusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The measured child: the names into a hash set (as the program holds a run's names), then
// one scan of the zone.
int ScanChild(const QString &namesPath, const QString &zonePath) {
    QElapsedTimer total;
    total.start();
    QFile list(namesPath);
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    // Never freed: the process ends after the figures, as quickly as it can.
    QSet<QByteArray> &names = *new QSet<QByteArray>;
    QByteArray line;
    // A blank line still holds its newline, so an empty result means the end of the file (or a
    // read error), not a blank line.
    while (!(line = list.readLine(1024)).isEmpty()) {
        // Drops the final dot with the newline. The set is searched by exact bytes, so names must
        // be stored in the form in which the scan hands over owners.
        line.chop(line.endsWith(".\n") ? 2 : line.endsWith('\n') ? 1 : 0);
        if (!line.isEmpty())
            names.insert(line);
    }
    list.close();
    // VmHWM is a high-water mark that never falls while the process runs, so it is read before the
    // scan to tell the set's share from what the scan adds.
    const qint64 setKb = ProcStatusKb("VmHWM:");
    QElapsedTimer scanTimer;
    scanTimer.start();
    qint64 found = 0;
    const ZoneScanResult result = ScanZoneFile(
        zonePath, [&](const QByteArray &owner) { return names.contains(owner); },
        [&](const QByteArray &, const QByteArray &) { ++found; });
    const double scanMs = double(scanTimer.nsecsElapsed()) / 1e6;
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return 3;
    }
    // TimeScan splits this line at spaces and reads six fields by position: hits, records, scan
    // ms, total ms, KiB after hashing, peak KiB. Change both together.
    std::printf("%lld %lld %.1f %.1f %lld %lld\n", qlonglong(found),
                qlonglong(result.facts.records), scanMs, double(total.nsecsElapsed()) / 1e6,
                qlonglong(setKb), qlonglong(ProcStatusKb("VmHWM:")));
    // _Exit does not flush stdio, and output to a pipe is buffered, so without this the parent
    // would read nothing.
    std::fflush(stdout);
    std::_Exit(0);
}

struct Run {
    bool ok = false;
    double wallMs = 0;
    qint64 maxRssKb = 0;
    QByteArray out;
};

// Runs argv with stdout to a pipe (or /dev/null), timing it from fork to exit; its peak
// memory from wait4().
Run Spawn(const QStringList &args, bool keepOutput) {
    Run run;
    std::vector<std::string> strings;
    for (const QString &arg : args)
        strings.push_back(arg.toStdString());
    // Pointers are taken only once all the strings are in place: a growing vector moves its
    // strings, and short ones keep their text inside the object.
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (keepOutput && pipe(fds) != 0)
        return run;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int out = keepOutput ? fds[1] : open("/dev/null", O_WRONLY);
        dup2(out, 1);
        if (keepOutput)
            close(fds[0]);
        // Looks the program up in PATH and returns only on failure. _exit then leaves without
        // flushing the stdio buffers copied from the parent, whose text would otherwise be printed
        // twice; 127 makes the run count as failed.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (keepOutput) {
        // The parent's copy of the write end must go, or read() would never see the end of the
        // output.
        close(fds[1]);
        char buffer[4096];
        ssize_t n = 0;
        // The pipe is drained before waiting: a child blocked on a full pipe would never exit.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                run.out.append(buffer, n);
        }
        close(fds[0]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    // In KiB on Linux. For a shell's pipeline it is the figure of the largest process, not the
    // sum.
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct ScanFigures {
    bool ok = false;
    double bestScanMs = 0, bestTotalMs = 0;
    qint64 found = 0, records = 0, setKb = 0, peakKb = 0;
};

// Runs this same program again for each round, so that the peak memory is that of a fresh process
// and not of the one that generated the files. Keeps the lowest times, each on its own, and the
// highest memory. One failed round, or a line without six fields, leaves ok false.
ScanFigures TimeScan(const QString &names, const QString &zone, int rounds) {
    ScanFigures figures;
    for (int r = 0; r < rounds; ++r) {
        const Run run = Spawn(
            {QCoreApplication::applicationFilePath(), QStringLiteral("--scan"), names, zone}, true);
        const QList<QByteArray> f = run.out.trimmed().split(' ');
        if (!run.ok || f.size() != 6)
            return figures;
        const double scanMs = f[2].toDouble();
        const double totalMs = f[3].toDouble();
        if (r == 0 || totalMs < figures.bestTotalMs)
            figures.bestTotalMs = totalMs;
        if (r == 0 || scanMs < figures.bestScanMs)
            figures.bestScanMs = scanMs;
        figures.found = f[0].toLongLong();
        figures.records = f[1].toLongLong();
        figures.setKb = std::max(figures.setKb, f[4].toLongLong());
        figures.peakKb = std::max(figures.peakKb, f[5].toLongLong());
    }
    figures.ok = true;
    return figures;
}

// Keeps the fastest round and returns a failed one at once. rounds must be at least 1, as main
// ensures, or the result stays not ok.
Run TimeMawk(const QStringList &args, int rounds) {
    Run best;
    for (int r = 0; r < rounds; ++r) {
        const Run run = Spawn(args, false);
        if (!run.ok)
            return run;
        if (r == 0 || run.wallMs < best.wallMs)
            best = Run{true, run.wallMs, std::max(best.maxRssKb, run.maxRssKb), {}};
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Handled before anything else, as this is the process being measured. A successful scan ends
    // the process inside ScanChild; only its error codes come back here.
    if (args.value(0) == u"--scan" && args.size() == 3)
        return ScanChild(args[1], args[2]);
    if (args.value(0) == u"--generate" && args.size() == 4) {
        Files files;
        return Generate(args[1], args[2].toLongLong(), args[3].toLongLong(), &files) ? 0 : 1;
    }

    int rounds = 3;
    qint64 nameCount = 1000000;
    QString dirPath;
    QList<qint64> sizes;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--rounds" && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == u"--names" && i + 1 < args.size())
            nameCount = args[++i].toLongLong();
        else if (args[i] == u"--dir" && i + 1 < args.size())
            dirPath = args[++i];
        else if (args[i].toLongLong() > 0)
            sizes.append(args[i].toLongLong());
        else
            return std::fprintf(stderr,
                                "usage: bench_zonefile [--rounds N] [--names N] "
                                "[--dir DIR] [DELEGATIONS ...]\n"),
                   2;
    }
    // Reached with no sizes given. Text that is no number converts to 0 and has already ended in
    // the usage message, as has an option whose value is missing.
    if (sizes.isEmpty())
        sizes = {1000000, 5000000};
    if (QStandardPaths::findExecutable(QStringLiteral("mawk")).isEmpty())
        return std::fprintf(stderr, "mawk is missing: apt-get install -y mawk\n"), 1;

    // Deleted with its contents when main returns, also on the error returns below.
    QTemporaryDir temp(dirPath.isEmpty()
                           ? QDir::tempPath() + QStringLiteral("/bench_zonefile-XXXXXX")
                           : dirPath + QStringLiteral("/bench_zonefile-XXXXXX"));
    if (!temp.isValid())
        return std::fprintf(stderr, "no temporary folder\n"), 1;
    // NR==FNR holds only while mawk reads its first file, whose names become keys of a; a zone
    // line is then printed if its first field is a key. That is why the list is written in the
    // zone's owner form, final dot included.
    const QString join = QStringLiteral("NR==FNR{a[$1];next} ($1 in a)");
    std::printf("%lld names, best of %d rounds (wall time; MB = 10^6 bytes)\n",
                qlonglong(nameCount), rounds);
    bool met = true;
    for (const qint64 delegations : sizes) {
        Files files;
        QElapsedTimer gen;
        gen.start();
        if (!Generate(temp.path(), delegations, nameCount, &files))
            return std::fprintf(stderr, "could not write the files in %s\n",
                                qPrintable(temp.path())),
                   1;
        std::printf(
            "\nzone of %lld delegations: %.1f MB plain, %.1f MB gzip, %lld names in it "
            "(generated in %.1f s)\n",
            qlonglong(delegations), double(files.zoneBytes) / 1e6, double(files.gzipBytes) / 1e6,
            qlonglong(files.inZone), double(gen.nsecsElapsed()) / 1e9);

        for (const bool gzip : {false, true}) {
            const QString zone = gzip ? files.gzip : files.zone;
            const ScanFigures scan = TimeScan(files.names, zone, rounds);
            if (!scan.ok)
                return std::fprintf(stderr, "the scan failed on %s\n", qPrintable(zone)), 1;
            // Each listed delegation has two NS records, so 500,000 names in the zone must give
            // 1,000,000 hits. Checked before the times are compared, as a scan that misses records
            // could look fast.
            if (scan.found != 2 * files.inZone)
                return std::fprintf(stderr, "the scan found %lld delegations' servers, not %lld\n",
                                    qlonglong(scan.found), qlonglong(2 * files.inZone)),
                       1;
            // The single quotes keep the shell from expanding the $1 in the mawk program. "-"
            // makes mawk read the unpacked zone from stdin as its second file.
            const Run mawk =
                gzip ? TimeMawk({QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("gzip -dc '%1' | mawk '%2' '%3' -")
                                     .arg(files.gzip, join, files.names)},
                                rounds)
                     : TimeMawk({QStringLiteral("mawk"), join, files.names, files.zone}, rounds);
            if (!mawk.ok)
                return std::fprintf(stderr, "mawk failed\n"), 1;
            const double ratio = mawk.wallMs / scan.bestTotalMs;
            // KiB to units of 10^6 bytes: 292,968 KiB is 299,999,232 bytes and just meets the
            // limit of 300, one KiB more misses it.
            const double peakMb = double(scan.peakKb) * 1024 / 1e6;
            const bool ok = ratio > 1 && peakMb < 300;
            met = met && ok;
            // Bytes / 1000 / ms is MB/s: 150 MB in 500 ms is 300 MB/s. The plain size is used for
            // gzip too, so that rate is of unpacked text.
            std::printf(
                "  %-5s ScanZoneFile %8.0f ms (names read and hashed %6.0f ms, scan %8.0f ms, "
                "%5.0f MB/s)\n",
                gzip ? "gzip" : "plain", scan.bestTotalMs, scan.bestTotalMs - scan.bestScanMs,
                scan.bestScanMs, double(files.zoneBytes) / 1e3 / scan.bestScanMs);
            std::printf("        %s %8.0f ms, peak %6.1f MB\n",
                        gzip ? "gzip -dc | mawk" : "mawk        ", mawk.wallMs,
                        double(mawk.maxRssKb) * 1024 / 1e6);
            std::printf(
                "        ratio %.1fx; peak memory %.1f MB (%.1f MB after hashing the names, "
                "%.1f MB more while scanning); %lld records  %s\n",
                ratio, peakMb, double(scan.setKb) * 1024 / 1e6,
                double(scan.peakKb - scan.setKb) * 1024 / 1e6, qlonglong(scan.records),
                ok ? "met" : "MISSED");
        }
        // Removed after each size, so the disk holds the files of one zone at a time.
        QFile::remove(files.zone);
        QFile::remove(files.gzip);
        QFile::remove(files.names);
    }
    std::printf("\ntargets (faster than mawk, peak under 300 MB): %s\n", met ? "met" : "MISSED");
    // One missed target in any size or format makes the exit code 1, though the remaining runs
    // still take place and print.
    return met ? 0 : 1;
}
