#pragma once
// Takes the place of the desktop's handler of one URL scheme while it lives.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

class AboutUrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit AboutUrlRecorder(const QString& scheme) : m_scheme(scheme) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~AboutUrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    std::vector<QUrl> Urls;

public slots:
    void Open(const QUrl& url) { Urls.push_back(url); }

private:
    QString m_scheme;
};
