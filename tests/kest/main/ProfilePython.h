// Python's view of a written profile list: it unpacks the container and
// lists the profiles' comments; the root's secure mark on request.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

// The comments, each in brackets, in file order; secureMark receives the
// root's "securemode" text ("" when absent).
inline QStringList ProfPythonComments(const QString& path, QString* secureMark = nullptr) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import sys,zlib,xml.etree.ElementTree as E\n"
                  "d=open(sys.argv[1],'rb').read()\n"
                  "assert d[:4]==b'VQZ\\x01'\n"
                  "r=E.fromstring(zlib.decompress(d[4:]))\n"
                  "assert r.tag=='profilelist'\n"
                  "sys.stdout.buffer.write('\\n'.join([r.get('securemode','')]+['['+p.get('comment')+']' "
                  "for p in r.findall('profile')]).encode('utf-8'))\n"),
              path});
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(py.readAllStandardError())};
    QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QString mark = lines.takeFirst();
    if (secureMark)
        *secureMark = mark;
    return lines;
}

// A profile-list file whose text is a root holding `blanks` blanks, packed
// by Python a piece at a time: a text past any cap in a few hundred
// kilobytes, never whole in memory.
inline std::string ProfPythonBlankList(long long blanks) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zlib\n"
                             "n=int(sys.argv[1]);c=zlib.compressobj(9);o=sys.stdout.buffer;b=b' '*(1<<20)\n"
                             "o.write(b'VQZ\\x01'+c.compress(b'<?xml version=\"1.0\"?>\\n<profilelist>'))\n"
                             "while n>0:\n"
                             " o.write(c.compress(b[:min(n,len(b))]));n-=len(b)\n"
                             "o.write(c.compress(b'</profilelist>\\n')+c.flush())\n"),
              QString::number(blanks)});
    if (!py.waitForFinished(120000) || py.exitCode() != 0)
        return std::string();
    return py.readAllStandardOutput().toStdString();
}
