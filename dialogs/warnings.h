// Where the dialogs' refusals go: the program's warning box, or whatever a test puts in its place.
#pragma once

class QString;
class QWidget;

namespace skerrivel {

// Used on the user-interface thread only. The dialogs are handed one, so that nothing global
// decides where a refusal is shown.
class Warnings {
 public:
  virtual ~Warnings() = default;

  // A modal warning box captioned with the program's name, with one OK button, over parent.
  virtual void Warn(QWidget* parent, const QString& text) = 0;
};

}  // namespace skerrivel
