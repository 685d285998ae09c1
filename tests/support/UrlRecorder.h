#pragma once
// Takes the place of the desktop's handler of one URL scheme (browser, mail
// program) while it lives and keeps the URLs it was handed. Shared by the
// widget test programs: it is compiled with their test main.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QString& scheme) : m_scheme(scheme) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    std::vector<QUrl> Urls;

public slots:
    void Open(const QUrl& url) { Urls.push_back(url); }

private:
    QString m_scheme;
};
