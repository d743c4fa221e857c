/*
 * Loads pictures for Graph chains and paints them. Load reads a file through the program-folder
 * path helper and decodes it by content. AddImage appends a loaded node, and SetPlacement gives a
 * node its name, target and rectangle. Show on the head picks a node by name and paints it through
 * Paint, which uses FitRect to place the picture. A process-wide counter tracks how many Graph
 * objects are alive.
 */
#include "Application/mfc/core/Graph.h"

#include <atomic>
#include <cstring>

#include <QFile>
#include <QPainter>
#include <QWidget>

#include "core/serial/Paths.h"

namespace {
// Raised by each constructor and lowered by each destructor, whatever thread runs them.
std::atomic<int> g_living{0};
// Paths are cut to this many characters before use.
constexpr int kMaxPath = 259;
}  // namespace

bool CompareExtensionNoCase(const char16_t* a, const char16_t* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
        // Case folding by a difference of 32: 'P' (80) and 'p' (112) count as equal, so "PNG"
        // matches "png".
        if (d != 0 && d != 32 && d != -32) return false;
    }
    return true;
}

int ImageTypeOfPath(const QString& path)
{
    const std::u16string p = path.toStdU16String();
    const auto endsWith = [&p](const char16_t* ext) {
        const int n = static_cast<int>(std::char_traits<char16_t>::length(ext));
        if (static_cast<int>(p.size()) < n) return false;
        return CompareExtensionNoCase(p.c_str() + p.size() - n, ext, n);
    };
    // Only the ending is tested, so "x.PNG" and "xpng" both give kImagePng. "jpeg" needs its own
    // test because "jpg" is not its suffix.
    if (endsWith(u"png")) return kImagePng;
    if (endsWith(u"bmp")) return kImageBmp;
    if (endsWith(u"gif")) return kImageGif;
    if (endsWith(u"jpg") || endsWith(u"jpeg")) return kImageJpeg;
    return kImageOther;
}

RECT FitRect(RECT r, const RECT& client, int w, int h, int mode)
{
    if (r.IsNull()) r = client;
    // Mode 3 example: client {0,0,100,60} with a 40x20 picture gives centre (50,30) and rectangle
    // {30,20,70,40}. A 120x20 picture is not narrower than the rectangle, so it keeps the whole
    // client rectangle and is stretched.
    if (mode == 0) {
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else if (mode == 3 && w < r.Width() && h < r.Height()) {
        const int cx = (r.left + r.right) / 2;
        const int cy = (r.top + r.bottom) / 2;
        r = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    }
    return r;
}

Graph::Graph(const QString& path)
{
    ++g_living;
    if (!path.isEmpty()) Load(path);
}

Graph::~Graph()
{
    Release();
    --g_living;
}

int Graph::LivingCount() { return g_living.load(); }

void Graph::Release()
{
    // Each node's destructor calls Release in turn, so deleting the next node frees the whole
    // tail.
    delete next_;  // deletes the chain behind it
    next_ = nullptr;
    current_ = nullptr;
    image_ = QImage();
}

bool Graph::Load(const QString& path)
{
    // The path is stored and the node emptied before opening the file. A file that then fails to
    // open or decode leaves the node without a picture and without its chain.
    path_ = path.left(kMaxPath);
    Release();
    type_ = ImageTypeOfPath(path_);
    // A relative path is taken from the program folder; '\' separates too.
    const std::string native = path_.toStdString();
    // The helper resolves the path against the program folder before Qt opens it.
    QFile file(QString::fromStdString(ObtainModulPathFile(nullptr, native.c_str()).string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // The decoder looks at the bytes, so a picture whose extension lies (or
    // is missing) still loads.
    QImage image;
    // A null result is checked as well as the load's success before the picture is replaced.
    if (!image.loadFromData(bytes) || image.isNull()) return false;
    image_ = std::move(image);
    return true;
}

Graph* Graph::AddImage(const QString& path)
{
    // The new node is loaded before it is linked, so a failed file never enters the chain.
    auto* node = new Graph;
    if (!node->Load(path)) {
        delete node;
        return nullptr;
    }
    // The walk starts at this node and ends at the last node, so appends keep their order.
    Graph* last = this;
    while (last->next_) last = last->next_;
    last->next_ = node;
    return node;
}

void Graph::SetPlacement(Graph* node, const char* name, QWidget* target, int left, int top, int right, int bottom,
                         int fitMode)
{
    if (!node) return;
    // The whole field is cleared and at most 63 characters copied, so the name always ends in a
    // terminator.
    std::memset(node->name_, 0, sizeof node->name_);
    if (name) std::strncpy(node->name_, name, sizeof node->name_ - 1);
    node->target_ = target;
    node->rect_ = {left, top, right, bottom};
    node->fitMode_ = fitMode;
}

bool Graph::Show(const char* name, int invalidate, QPainter* painter)
{
    Graph* node = nullptr;
    // The search starts at this node, and the first matching name wins if several nodes share it.
    if (name) {
        for (Graph* n = this; n; n = n->next_) {
            if (std::strcmp(n->name_, name) == 0) {
                node = n;
                break;
            }
        }
        if (!node) return false;
        current_ = node;
    } else {
        // When nothing has been shown yet, an unnamed Show falls back to the head itself.
        if (!current_) current_ = this;
        node = current_;
    }
    bool painted = false;
    if (painter) painted = node->Paint(*painter);
    if (invalidate && node->target_) node->target_->repaint();
    // Without a painter, success only means the node was found; with one, it means something was
    // painted.
    return painted || !painter;
}

bool Graph::Paint(QPainter& painter)
{
    if (image_.isNull()) return false;
    RECT client;
    // The client rectangle is the target's size; FitRect uses it when the node's rectangle is all
    // zero.
    if (target_) client = {0, 0, target_->width(), target_->height()};
    const RECT r = FitRect(rect_, client, image_.width(), image_.height(), fitMode_);
    painter.drawImage(QRect(r.left, r.top, r.Width(), r.Height()), image_);
    return true;
}
