// libFuzzer entry: print-form template files as a user may copy them in from anywhere. The bytes go through the
// tolerant reading (code pages, trailing text); a template that loads is saved and read back (the same tree), its
// script and every memo expression are parsed, and expressions without names are evaluated.
#include "reports/engine/reportscript.h"
#include "reports/engine/reporttemplate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1'000'000)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    reports::ReportTemplate t;
    QString error;
    if (!t.loadFromData(bytes, error)) {
        if (error.isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const QByteArray saved = t.saveToData();
    reports::ReportTemplate again;
    if (!again.loadFromData(saved, error) || again.saveToData() != saved || again.pages.size() != t.pages.size())
        std::abort();

    reports::Script script;
    reports::parseScript(t.scriptText, script, error);
    reports::Evaluator ev;  // no data sets or variables: names fail, arithmetic and functions run
    for (const reports::ReportPage& page : t.pages)
        for (const reports::ReportBand& band : page.bands)
            for (const reports::ReportObject& object : band.objects) {
                const QStringList parts = reports::splitMemoText(object.text);
                for (qsizetype i = 1; i < parts.size(); i += 2) {
                    QVariant value;
                    ev.evaluateText(parts[i], value);
                }
            }
    return 0;
}
