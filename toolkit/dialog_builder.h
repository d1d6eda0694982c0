// CDialogBuilder: builds a control tree from an XML layout of the skin archive (or from
// XML text): <Window> settings, <Font>, <Default>, and one control per element.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

class CControlUI;
class CPaintManagerUI;
class IDialogBuilderCallback;

class CDialogBuilder {
  public:
    // The root control, or null when the layout is missing or malformed, or names an
    // element that neither the toolkit nor `callback` knows. The tree joins `manager`; with
    // `parent` the root is added to it.
    static CControlUI* Create(const QString& layout, IDialogBuilderCallback* callback,
                              CPaintManagerUI* manager, CControlUI* parent = nullptr);
    static CControlUI* CreateFromXml(const QByteArray& xml, IDialogBuilderCallback* callback,
                                     CPaintManagerUI* manager, CControlUI* parent = nullptr);
    // The toolkit's own classes by element name; null for others.
    static CControlUI* CreateBuiltIn(const QString& className);
};

}  // namespace orvane
