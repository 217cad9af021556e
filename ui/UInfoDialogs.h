// The small windows of the Help and Database menus: "Database Information" and the about box
// with its version label.
#pragma once

#include <QDialog>
#include <QLabel>

#include <string>

class QPlainTextEdit;

namespace ui {

class TClickLabel;

class TDBInfoDlg : public QDialog {
 public:
  explicit TDBInfoDlg(QWidget* parent);
  // The "[Source DB]" and "[Target DB]" blocks of the connected databases.
  void FillInfo();
  void CopyClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* FMemInfo;
  QPlainTextEdit* FMemHide;
};

// A label showing a file's version through a mask ("Version %s.%s (Release %s Build %s)").
class TVersionLabel : public QLabel {
 public:
  explicit TVersionLabel(QWidget* parent);
  void SetMask(const std::string& mask);
  void SetFileName(const std::string& fileName);
  // The caption for a version text and a mask with four "%s".
  static std::string FormatVersion(const std::string& mask, const std::string& version);

 private:
  void UpdateCaption();
  std::string FMask = "Version %s.%s (Release %s Build %s)";
  std::string FFileName;
};

class TAboutBox : public QDialog {
 public:
  TAboutBox(QWidget* parent, const std::string& productName, const std::string& notice,
            const std::string& comments, const std::string& hyperType,
            const std::string& hyperLink);
  void HyperLinkClick();

 private:
  QLabel* FHyperType;
  TClickLabel* FHyperLink;
};

// The maker's notice with the year range ending with the current year.
std::string MakerNotice();

}  // namespace ui
