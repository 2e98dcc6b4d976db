#pragma once
// The phone login page shown in the login sheet: the mode's title, the phone field, the
// code field with its get-code text, the policy box with its two links, and the submit
// button. Its controller is registered under the sheet's own tag.

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/state/login_state.h"

class AppCheckbox;
class PhoneLoginLogic;
class QLabel;
class QLineEdit;
class ThemedText;
class AppBar;

class PhoneLoginPage : public Page {
 public:
  static constexpr int kHintMs = 1300;
  // The overlay group of the policy hint: a new hint replaces the one showing.
  static constexpr char kHintGroup[] = "login_policy_hint";

  PhoneLoginPage(PhoneLoginMode mode, const QString& tag, const RouteArgs& args = RouteArgs());
  ~PhoneLoginPage() override;

  // The submit button's and the get-code text's taps.
  void submit();
  void onGetCodeTap();
  // Shakes the policy box and shows the tick-the-policy hint beside it.
  void showPolicyHint();
  void unfocusFields();

  const std::shared_ptr<PhoneLoginLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  const QString& title() const { return title_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* codeField() const { return code_; }
  QAbstractButton* getCodeButton() const;
  QString getCodeText() const;
  AppCheckbox* policyBox() const { return policyBox_; }
  QLabel* policyText() const { return policyText_; }
  QAbstractButton* submitButton() const;
  QAbstractButton* closeButton() const { return close_; }
  // The hint last shown (closed once its time is up) and where its bubble is drawn, in the
  // window's coordinates (empty once it is closed).
  const Overlay& hint() const { return hint_; }
  QRectF hintBubbleRect() const;

  // The links of the policy text.
  static constexpr char kAgreementLink[] = "agreement";
  static constexpr char kPrivacyLink[] = "privacy";
  void openPolicyLink(const QString& link);

  // The sheet is as tall as the page area lets it be.
  QSize sizeHint() const override;

 protected:
  void onDispose() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class GetCodeButton;
  class SubmitButton;
  class FieldBox;
  class PolicyHint;

  void build();
  void bindFocus(QLineEdit* field, FocusNode& node);
  void applyScale();
  void place();
  void render();
  QString policyHtml() const;

  std::shared_ptr<PhoneLoginLogic> logic_;
  QString tag_;
  QString title_;
  AppBar* bar_ = nullptr;
  QAbstractButton* close_ = nullptr;
  ThemedText* titleView_ = nullptr;
  FieldBox* phoneBox_ = nullptr;
  FieldBox* codeBox_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLineEdit* code_ = nullptr;
  GetCodeButton* getCode_ = nullptr;
  AppCheckbox* policyBox_ = nullptr;
  QLabel* policyText_ = nullptr;
  SubmitButton* submit_ = nullptr;
  Overlay hint_;
  QPointer<PolicyHint> hintView_;
};
