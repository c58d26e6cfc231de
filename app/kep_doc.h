// CKepDoc: the document of the document/view pair. The program's data lives in the view and the
// application, so the document holds nothing and is never modified: nothing ever asks to save.
#pragma once

class CKepDoc {
 public:
  // A new document: nothing to forget.
  void OnNewDocument() {}
};
