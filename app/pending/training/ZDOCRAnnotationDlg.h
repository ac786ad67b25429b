#pragma once
// Stand-in for the OCR template annotation dialog until model training builds it: exec runs
// `duringExec` (what a user would do while the dialog is open, set by tests), then returns at
// once with the saved flag and the template JSON that `nextSaved` and `nextTemplatesJson` hold.
// GUI thread.

#include <QByteArray>
#include <QDialog>
#include <functional>

class ZDOCRAnnotationDlg : public QDialog
{
public:
    explicit ZDOCRAnnotationDlg(QWidget *parent = nullptr)
        : QDialog(parent)
    {
    }
    int exec() override
    {
        ++execCount();
        if (duringExec())
            duringExec()();
        m_saved = nextSaved();
        m_json = nextTemplatesJson();
        return m_saved ? Accepted : Rejected;
    }
    bool isSaved() const { return m_saved; }
    QByteArray templatesJson() const { return m_saved ? m_json : QByteArray(); }

    static bool &nextSaved()
    {
        static bool saved = false;
        return saved;
    }
    static QByteArray &nextTemplatesJson()
    {
        static QByteArray json;
        return json;
    }
    static std::function<void()> &duringExec()
    {
        static std::function<void()> f;
        return f;
    }
    static int &execCount()
    {
        static int count = 0;
        return count;
    }

private:
    bool m_saved = false;
    QByteArray m_json;
};
