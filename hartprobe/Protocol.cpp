/*
 * Turns the bytes of a protocol file into the command and status lists of TProtocol. LoadFromFile
 * reads the bytes and LoadFromBytes builds a Document from them, which re-encodes the text if
 * needed and parses it into a flat vector of nodes. The lists are then filled by looking up child
 * elements by name. Every failure on this path is thrown as EProtocolError naming the source, so a
 * caller gets a complete protocol or none.
 */
#include "Protocol.h"

#include "Cp1251.h"
#include "TextConv.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// QXmlStreamReader decodes UTF-8 and UTF-16 only. A file that declares windows-1251 is decoded
// here and handed on as UTF-8 with its declaration saying so.
QByteArray ToReadableXml(const QByteArray& bytes) {
    // A byte order mark settles the encoding, whatever the declaration says, so such bytes go to
    // the reader unchanged.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF"))
        return bytes;
    if (!bytes.startsWith("<?xml"))
        return bytes;
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return bytes;
    // Latin-1 maps each byte to one character, so positions found in this string are also byte
    // positions in the file.
    const QString declaration = QString::fromLatin1(bytes.left(end));
    static const QRegularExpression encodingAttr(
        QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = encodingAttr.match(declaration);
    if (!m.hasMatch())
        return bytes;
    const QString name = m.captured(2).toLower();
    if (name != QLatin1String("windows-1251") && name != QLatin1String("cp1251") &&
        name != QLatin1String("cp-1251"))
        return bytes;
    // Windows-1251 also has one byte per character, so the match positions still hold after
    // decoding. In <?xml version="1.0" encoding="windows-1251"?> the name starts at 30 and has 12
    // characters; just these are replaced. Without the replacement the reader would see a
    // declaration that contradicts the UTF-8 bytes.
    QString text = cp1251::Decode(bytes);
    text.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("UTF-8"));
    return text.toUtf8();
}

// The document as a flat tree (no recursion, so deep nesting cannot exhaust the stack).
struct Node {
    QString name;
    QXmlStreamAttributes attributes;
    // Character data directly inside this element, joined from all its pieces; the text of child
    // elements is kept in their own nodes.
    QString text;
    // Indexes into Document::nodes_, not pointers, because that vector moves its nodes as it
    // grows.
    std::vector<int> children;
    bool strayText = false; // non-blank text beside child elements
};

// The parsed tree with checked access to it. Lookups return node indexes, and the accessors throw
// with the source name in front when an element has the wrong shape.
class Document {
public:
    Document(const QByteArray& bytes, const QString& source) : source_(source) {
        QXmlStreamReader xml(ToReadableXml(bytes));
        // Indexes of the elements not yet closed, innermost last; it does the work of a call
        // stack.
        std::vector<int> open;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                Node n;
                n.name = xml.qualifiedName().toString();
                n.attributes = xml.attributes();
                // Taken before the push, so it is the position the node will get. The root element
                // is the first one and gets 0.
                const int index = static_cast<int>(nodes_.size());
                if (!open.empty())
                    nodes_[static_cast<size_t>(open.back())].children.push_back(index);
                nodes_.push_back(std::move(n));
                open.push_back(index);
                break;
            }
            case QXmlStreamReader::EndElement:
                // The reader reports an end only for an element it has started and stops with an
                // error on a mismatch, so the stack is not empty here.
                open.pop_back();
                break;
            // One element's text can arrive in several pieces, hence the appending. Text outside
            // the root element is dropped.
            case QXmlStreamReader::Characters:
                if (!open.empty())
                    nodes_[static_cast<size_t>(open.back())].text += xml.text();
                break;
            default:
                break;
            }
        }
        // An error also ends the loop above, so a broken file is told from a finished one only
        // here.
        if (xml.hasError())
            throw EProtocolError(QStringLiteral("%1: ошибка XML в строке %2, позиция %3: %4")
                                     .arg(source_)
                                     .arg(xml.lineNumber())
                                     .arg(xml.columnNumber())
                                     .arg(xml.errorString()));
        // LoadFromBytes takes node 0 as the root without asking, so an empty tree must not get
        // past this point.
        if (nodes_.empty())
            throw EProtocolError(QStringLiteral("%1: в файле нет корневого элемента").arg(source_));
    }

    // The index is not checked: a -1 from Child must be handled before it gets here.
    const Node& At(int index) const { return nodes_[static_cast<size_t>(index)]; }

    // First child element with that name, or -1.
    int Child(int parent, const QString& name) const {
        for (int c : At(parent).children)
            if (At(c).name == name)
                return c;
        return -1;
    }

    // Entries of a list element: all its children must be elements.
    const std::vector<int>& Entries(int list) const {
        // Blanks and line breaks between the entries are accepted. The names of the entries are
        // not compared with anything, so each child element counts as one.
        if (!At(list).text.trimmed().isEmpty())
            Fail(QStringLiteral("элемент \"%1\" содержит текст вместо элементов")
                     .arg(At(list).name));
        return At(list).children;
    }

    QString Text(int index) const {
        const Node& n = At(index);
        if (!n.children.empty())
            Fail(QStringLiteral("элемент \"%1\" содержит вложенные элементы вместо текста")
                     .arg(n.name));
        return n.text.trimmed();
    }

    [[noreturn]] void Fail(const QString& what) const {
        throw EProtocolError(QStringLiteral("%1: %2").arg(source_, what));
    }

    // Accepts the hexadecimal forms of TryParseInt too, so "$1F" in the file gives 31.
    int Integer(const QString& text, const QString& what) const {
        int v = 0;
        if (!probe::TryParseInt(text, v))
            Fail(QStringLiteral("%1: \"%2\" не является целым числом").arg(what, text));
        return v;
    }

private:
    QString source_;
    std::vector<Node> nodes_;
};

TCommandParam ReadParam(const Document& doc, int index, const QString& where) {
    const Node& n = doc.At(index);
    TCommandParam p;
    p.Name = doc.Text(index);
    if (!n.attributes.hasAttribute(QStringLiteral("format")))
        doc.Fail(
            QStringLiteral("%1: у параметра \"%2\" нет атрибута \"format\"").arg(where, p.Name));
    // Only a missing attribute is an error; a format name that is not known becomes pfByte.
    p.Format = ParamFormatFromName(n.attributes.value(QStringLiteral("format")).toString());
    // The length is optional and stays 0 when absent.
    if (n.attributes.hasAttribute(QStringLiteral("length")))
        p.Length = doc.Integer(n.attributes.value(QStringLiteral("length")).toString(),
                               QStringLiteral("%1: длина параметра \"%2\"").arg(where, p.Name));
    if (p.Length < 0)
        doc.Fail(QStringLiteral("%1: отрицательная длина параметра \"%2\"").arg(where, p.Name));
    return p;
}

void ReadParams(const Document& doc, int command, const QString& listName, const QString& where,
                std::vector<TCommandParam>& out) {
    const int list = doc.Child(command, listName);
    // A command without this list has no parameters in that direction, which is no error.
    if (list < 0)
        return;
    // File order is kept: AnswerLines decodes the fields one after another, so it sets where each
    // field is read.
    for (int p : doc.Entries(list))
        out.push_back(ReadParam(doc, p, where));
}

} // namespace

TProtocol TProtocol::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EProtocolError(
            QStringLiteral("Не удалось открыть файл %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself; it returns the bytes it got. Without this check a
    // partly read file would be parsed as if whole.
    if (file.error() != QFileDevice::NoError)
        throw EProtocolError(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(fileName, file.errorString()));
    return LoadFromBytes(bytes, fileName);
}

TProtocol TProtocol::LoadFromBytes(const QByteArray& bytes, const QString& source) {
    const Document doc(bytes, source.isEmpty() ? QStringLiteral("Protocol.xml") : source);
    TProtocol protocol;
    const int root = 0;

    const int commands = doc.Child(root, QStringLiteral("commands"));
    if (commands >= 0) {
        // Counts entries from 1 to name them in messages until the id is known; after that whereId
        // names the command by its number.
        int number = 0;
        for (int c : doc.Entries(commands)) {
            ++number;
            const QString where = QStringLiteral("команда %1 по порядку").arg(number);
            TCommand cmd;
            const int id = doc.Child(c, QStringLiteral("id"));
            // A missing and an empty id both end as an empty text, so one check covers them.
            const QString idText = id >= 0 ? doc.Text(id) : QString();
            if (idText.isEmpty())
                doc.Fail(QStringLiteral("%1: нет элемента \"id\" или он пуст").arg(where));
            cmd.Id = doc.Integer(idText, where + QStringLiteral(": \"id\""));
            const int desc = doc.Child(c, QStringLiteral("desc"));
            cmd.Desc = desc >= 0 ? doc.Text(desc) : QString();
            if (cmd.Desc.isEmpty())
                doc.Fail(QStringLiteral("%1: нет элемента \"desc\" или он пуст").arg(where));
            const QString whereId = QStringLiteral("команда %1").arg(cmd.Id);
            ReadParams(doc, c, QStringLiteral("indata"), whereId, cmd.InParams);
            ReadParams(doc, c, QStringLiteral("outdata"), whereId, cmd.OutParams);
            protocol.commands_.push_back(std::move(cmd));
        }
    }

    const int statuses = doc.Child(root, QStringLiteral("statuses"));
    if (statuses >= 0) {
        int number = 0;
        for (int s : doc.Entries(statuses)) {
            ++number;
            const QString where = QStringLiteral("статус %1 по порядку").arg(number);
            const Node& n = doc.At(s);
            if (!n.attributes.hasAttribute(QStringLiteral("id")))
                doc.Fail(QStringLiteral("%1: нет атрибута \"id\"").arg(where));
            TStatus status;
            // Compared later with both status bytes as one number: bytes 40 00 need the id 16384,
            // which may be written "$4000".
            status.Id = doc.Integer(n.attributes.value(QStringLiteral("id")).toString(),
                                    where + QStringLiteral(": \"id\""));
            // Unlike a command's description, the status text may be empty.
            status.Text = doc.Text(s);
            protocol.statuses_.push_back(std::move(status));
        }
    }
    return protocol;
}

// Repeated numbers are not rejected on loading; the later entry is simply not found. The pointer
// leads into the protocol's own vector and is valid only while that object lives unchanged.
const TCommand* TProtocol::FindCommand(int id) const {
    for (const TCommand& c : commands_)
        if (c.Id == id)
            return &c;
    return nullptr;
}

const TStatus* TProtocol::FindStatus(int id) const {
    for (const TStatus& s : statuses_)
        if (s.Id == id)
            return &s;
    return nullptr;
}
