/*
 * Limits the drawing of a node's subtree to a region by pushing a clip rectangle before the normal
 * visit and popping it afterwards.
 */
#include "engine/ui/ClippingRectangleNode.h"

#include "engine/render/Renderer.h"

namespace engine {

RefPtr<ClippingRectangleNode> ClippingRectangleNode::create() { return makeInit<ClippingRectangleNode>(); }

RefPtr<ClippingRectangleNode> ClippingRectangleNode::create(const Rect& region) {
    RefPtr<ClippingRectangleNode> n(new ClippingRectangleNode());
    if (!n->initWithRegion(region)) return nullptr;
    return n;
}

bool ClippingRectangleNode::initWithRegion(const Rect& region) {
    _region = region;
    return true;
}

void ClippingRectangleNode::visit(Renderer* renderer, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    // Decided once, so the push and the pop stay paired even if a child switches clipping off
    // while it is visited.
    const bool clip = renderer && _enabled && renderer->inFrame();
    if (clip) renderer->pushClipRect((parentToWorld * getNodeToParentTransform()).apply(_region));
    Node::visit(renderer, parentToWorld);
    if (clip) renderer->popClipRect();
}

}  // namespace engine
