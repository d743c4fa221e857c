#pragma once
// Pictures loaded from files beside the program and painted into windows.
// A Graph is a node of a singly linked chain: the first node (embedded in its
// owner) is the head, AddImage appends nodes, every node may carry a name, a
// target window, a rectangle and a fit mode, and the head remembers which
// node it showed last.
#include <QImage>
#include <QPointer>
#include <QString>

#include "Application/mfc/core/stand-in/WinTypes.h"

class QPainter;
class QWidget;

// Image types.
constexpr int kImageOther = 0;
constexpr int kImageBmp = 1;
constexpr int kImageJpeg = 2;
constexpr int kImagePng = 3;
constexpr int kImageGif = 4;

// The type a path's extension names (no dot needed; case does not matter):
// png 3, bmp 1, gif 4, jpg or jpeg 2, anything else 0.
int ImageTypeOfPath(const QString& path);
// True when the n units of a and b are equal, counting two units that differ
// by exactly 32 as equal.
bool CompareExtensionNoCase(const char16_t* a, const char16_t* b, int n);
// Where a picture of the given size is drawn: an all-zero rectangle stands for
// the client rectangle; mode 0 natural size at the top-left corner; mode 3
// natural size centred when smaller than the rectangle both ways, else
// stretched; any other mode stretched.
RECT FitRect(RECT rect, const RECT& client, int width, int height, int mode);

class Graph {
public:
    explicit Graph(const QString& path = QString());
    virtual ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Loads one file into this node, dropping its previous picture and the
    // nodes behind it. A relative path is taken from the program folder, and
    // '\' separates folders like '/'. False for a file that cannot be read
    // or decoded.
    bool Load(const QString& path);
    // Appends a node holding the file; null (nothing appended) when it fails.
    Graph* AddImage(const QString& path);
    // Names and places a node; nothing happens for a null node, so callers
    // may chain it after AddImage.
    static void SetPlacement(Graph* node, const char* name, QWidget* target, int left, int top, int right,
                             int bottom, int fitMode);
    // On the head. With a name: the first node so named becomes current (none:
    // nothing changes, false). Without: the current node, or the head when
    // none was shown yet. With a painter the node is painted at once; with
    // invalidate its target window is repainted, whose paint handler then
    // calls Show without a name.
    bool Show(const char* name, int invalidate, QPainter* painter = nullptr);
    // Paints this node into its target rectangle; false for an empty node.
    bool Paint(QPainter& painter);
    // Drops the nodes behind this one and this node's picture.
    void Release();

    bool HasPicture() const { return !image_.isNull(); }
    QSize PictureSize() const { return image_.size(); }
    int ImageType() const { return type_; }
    const char* Name() const { return name_; }
    const QString& Path() const { return path_; }
    Graph* Next() const { return next_; }
    Graph* Current() const { return current_; }
    QWidget* Target() const { return target_; }

    static int LivingCount();

private:
    QImage image_;
    QString path_;
    int fitMode_ = 0;
    int type_ = kImageOther;
    Graph* next_ = nullptr;     // owned
    Graph* current_ = nullptr;  // on the head: the node shown last
    char name_[64] = {};
    QPointer<QWidget> target_;
    RECT rect_;
};
