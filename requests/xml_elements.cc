/*
 * Looks up elements of a libxml2 tree by namespace URI and local name, reading the nodes without
 * changing them. Both child searches match through isElement, and soleValue builds on
 * childElements, so a prefix never matters. Only direct children are searched, not deeper
 * descendants. For a node with a namespace, the view from namespaceOf points into the tree and
 * must not outlive it.
 */
#include "requests/xml_elements.h"

namespace requests {

std::string_view namespaceOf(const xmlNode* node) {
  return node->ns != nullptr && node->ns->href != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "";
}

bool isElement(const xmlNode* node, std::string_view ns, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && namespaceOf(node) == ns &&
         std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

std::vector<const xmlNode*> childElements(const xmlNode* parent, std::string_view ns, std::string_view name) {
  std::vector<const xmlNode*> found;
  for (const xmlNode* n = parent != nullptr ? parent->children : nullptr; n != nullptr; n = n->next) {
    if (isElement(n, ns, name)) found.push_back(n);
  }
  return found;
}

const xmlNode* childElement(const xmlNode* parent, std::string_view ns, std::string_view name) {
  for (const xmlNode* n = parent != nullptr ? parent->children : nullptr; n != nullptr; n = n->next) {
    if (isElement(n, ns, name)) return n;
  }
  return nullptr;
}

std::string textOf(const xmlNode* node) {
  if (node == nullptr) return {};
  // xmlNodeGetContent allocates its result, so the text is copied into a std::string before
  // xmlFree releases it.
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::optional<std::string> soleValue(const xmlNode* parent, std::string_view ns, std::string_view name) {
  const std::vector<const xmlNode*> found = childElements(parent, ns, name);
  if (found.size() != 1) return std::nullopt;
  for (const xmlNode* n = found.front()->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return std::nullopt;
  }
  return textOf(found.front());
}

}  // namespace requests
