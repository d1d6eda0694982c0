/*
 * Builds a control tree in one forward pass over the XML. Create() fetches the bytes from the
 * archive and CreateFromXml() runs a Builder on them; its Build() finds the root, and
 * BuildControl() calls itself for each nested control. Window settings, fonts and defaults go to
 * the manager as they are read, so they must stand before the controls that need them. A failure
 * at any depth returns null through all levels and destroys the controls built so far, but
 * settings already given to the manager stay.
 */
#include "toolkit/dialog_builder.h"

#include <QXmlStreamReader>

#include <memory>

#include "toolkit/attribute_list.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/dialog_builder_callback.h"
#include "toolkit/edit_ui.h"
#include "toolkit/horizontal_layout_ui.h"
#include "toolkit/list_container_element_ui.h"
#include "toolkit/list_label_element_ui.h"
#include "toolkit/list_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "toolkit/scroll_bar_ui.h"
#include "toolkit/slider_ui.h"
#include "toolkit/text_ui.h"
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

namespace {

// All levels of the recursion share one reader and its position. The reader is held by reference
// and must outlive the builder. `callback_` may be null; `manager_` may not, as it is used
// unchecked.
class Builder {
  public:
    Builder(QXmlStreamReader& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager)
        : xml_(xml), callback_(callback), manager_(manager) {}

    // Reads the document; the first control element becomes the root.
    CControlUI* Build(CControlUI* parent) {
        // Owns the tree until it is handed over, so every early return destroys it.
        std::unique_ptr<CControlUI> root;
        while (!xml_.atEnd()) {
            if (xml_.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = xml_.name().toString();
            if (name == u"Window") {
                ReadWindow();
                // The element is entered, not skipped, so resources and the root control may stand
                // inside <Window> as well as after it.
                continue;
            }
            if (ReadResourceElement(name))
                continue;
            root.reset(BuildControl(name));
            if (root == nullptr)
                return nullptr;
            // Reading stops at the end of the root; a second control element after it is not
            // built.
            break;
        }
        if (root == nullptr || xml_.hasError())
            return nullptr;
        // Ownership is released only after Add() succeeds; when it refuses, `root` still destroys
        // the tree. A parent that is no container is treated like none.
        if (auto* container = dynamic_cast<CContainerUI*>(parent)) {
            if (!container->Add(root.get()))
                return nullptr;
        } else {
            root->SetManager(manager_, nullptr, true);
        }
        return root.release();
    }

  private:
    // Missing attributes leave the manager's values alone; one that is present but unreadable sets
    // an empty size or zero margins.
    void ReadWindow() {
        const auto a = xml_.attributes();
        if (a.hasAttribute(QStringLiteral("size")))
            manager_->SetInitSize(ParseSize(a.value(QStringLiteral("size"))).value_or(QSize()));
        if (a.hasAttribute(QStringLiteral("layered")))
            manager_->SetLayered(ParseBool(a.value(QStringLiteral("layered"))));
        if (a.hasAttribute(QStringLiteral("caption"))) {
            manager_->SetCaptionRect(
                ParseMargins(a.value(QStringLiteral("caption"))).value_or(QMargins()));
        }
    }

    // True means the element was a resource and has been read to its end. The skip matters:
    // BuildControl() takes the next end element it meets for its own, and would stop too early at
    // the end of a <Font>.
    bool ReadResourceElement(const QString& name) {
        const auto a = xml_.attributes();
        if (name == u"Font") {
            manager_->AddFont(a.value(QStringLiteral("id")).toInt(),
                              a.value(QStringLiteral("name")).toString(),
                              a.value(QStringLiteral("size")).toInt(),
                              ParseBool(a.value(QStringLiteral("bold"))));
            xml_.skipCurrentElement();
            return true;
        }
        if (name == u"Default") {
            manager_->AddDefaultAttributeList(a.value(QStringLiteral("name")).toString(),
                                              a.value(QStringLiteral("value")).toString(),
                                              ParseBool(a.value(QStringLiteral("shared"))));
            xml_.skipCurrentElement();
            return true;
        }
        // Accepted so that it is not taken for a control, but nothing is read from it.
        if (name == u"Image") {
            xml_.skipCurrentElement();
            return true;
        }
        return false;
    }

    // Called with the reader on the control's start element; returns after its end.
    CControlUI* BuildControl(const QString& className) {
        // The toolkit's names come first, so the callback cannot replace a built-in class.
        std::unique_ptr<CControlUI> control(CDialogBuilder::CreateBuiltIn(className));
        if (control == nullptr && callback_ != nullptr)
            control.reset(callback_->CreateControl(className));
        if (control == nullptr)
            return nullptr;
        // Set before any attribute, so that a setter asking for the manager finds it.
        control->SetManager(manager_, nullptr, false);
        // Defaults go first so that the element's own attributes win: with a default width of 80
        // and width="120" on the element, the width is set to 80, then to 120. A <Default> read
        // later does not reach this control.
        const QString defaults = manager_->GetDefaultAttributeList(className);
        if (!defaults.isEmpty())
            control->ApplyAttributeList(defaults);
        for (const auto& attribute : xml_.attributes())
            control->SetAttribute(attribute.name().toString(), attribute.value().toString());
        auto* container = dynamic_cast<CContainerUI*>(control.get());
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            // Children and resources consume their own end elements, so this one closes the
            // current control.
            if (token == QXmlStreamReader::EndElement)
                return control.release();
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString childName = xml_.name().toString();
            if (ReadResourceElement(childName))
                continue;
            // The child comes back with its attributes and its whole subtree in place, before it
            // has a parent.
            CControlUI* child = BuildControl(childName);
            if (child == nullptr)
                return nullptr;
            // A refused child still belongs to this method and is deleted by hand. A control that
            // is no container fails the layout as soon as it has a child control.
            if (container == nullptr || !container->Add(child)) {
                delete child;
                return nullptr;
            }
        }
        // Reached only when the document ends or breaks off before the closing tag.
        return nullptr;
    }

    QXmlStreamReader& xml_;
    IDialogBuilderCallback* callback_;
    CPaintManagerUI* manager_;
};

}  // namespace

CControlUI* CDialogBuilder::Create(const QString& layout, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    const CResourceZip* zip = CRenderEngine::ResourceZip();
    if (zip == nullptr)
        return nullptr;
    const auto bytes = zip->Read(layout);
    if (!bytes)
        return nullptr;
    return CreateFromXml(*bytes, callback, manager, parent);
}

// Without a callback only the built-in element names can be used.
CControlUI* CDialogBuilder::CreateFromXml(const QByteArray& xml, IDialogBuilderCallback* callback,
                                          CPaintManagerUI* manager, CControlUI* parent) {
    if (manager == nullptr)
        return nullptr;
    QXmlStreamReader reader(xml);
    return Builder(reader, callback, manager).Build(parent);
}

// Names match exactly, including case, and lack the "UI" that GetClass() adds: "Container" here,
// "ContainerUI" there. The caller owns the new control.
CControlUI* CDialogBuilder::CreateBuiltIn(const QString& className) {
    if (className == u"Control")
        return new CControlUI;
    if (className == u"Container")
        return new CContainerUI;
    if (className == u"VerticalLayout")
        return new CVerticalLayoutUI;
    if (className == u"HorizontalLayout")
        return new CHorizontalLayoutUI;
    if (className == u"Label")
        return new CLabelUI;
    if (className == u"Text")
        return new CTextUI;
    if (className == u"Button")
        return new CButtonUI;
    if (className == u"Option")
        return new COptionUI;
    if (className == u"CheckBox")
        return new CCheckBoxUI;
    if (className == u"Slider")
        return new CSliderUI;
    if (className == u"Edit")
        return new CEditUI;
    if (className == u"Combo")
        return new CComboUI;
    if (className == u"List")
        return new CListUI;
    if (className == u"ListContainerElement")
        return new CListContainerElementUI;
    if (className == u"ListLabelElement")
        return new CListLabelElementUI;
    if (className == u"ScrollBar")
        return new CScrollBarUI;
    return nullptr;
}

}  // namespace orvane
