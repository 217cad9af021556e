/*
 * Fills two small dialogs: one with what the application object reports about the source and
 * target databases, the other with the program's name, version, notice and a link. The database
 * text is gathered again on each show, so it follows a logon or logoff made in between. The about
 * box gets its texts through its constructor and embeds a version label, which runs the
 * executable's version through a mask. Button and link clicks reach the click methods through
 * Guarded.
 */
#include "ui/UInfoDialogs.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "app/UDBConvertApp.h"
#include "foundation/USystemUtil.h"
#include "platform/Clock.h"
#include "platform/Version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace ui {

TDBInfoDlg::TDBInfoDlg(QWidget* parent)
    : QDialog(parent), FMemInfo(new QPlainTextEdit), FMemHide(new QPlainTextEdit) {
  setObjectName("DBInfoDlg");
  setWindowTitle("Database Information");
  auto* pages = new QTabWidget(this);
  pages->setObjectName("pgcInfo");
  auto* page = new QWidget;
  page->setObjectName("tsInfo");
  auto* pageLayout = new QVBoxLayout(page);
  // Both edits were created without a parent, since the page did not exist yet in the initializer
  // list; from here the page owns and deletes them.
  FMemInfo->setParent(page);
  FMemInfo->setObjectName("memInfo");
  FMemInfo->setReadOnly(true);
  FMemInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A hidden second edit that serves CopyClick as a scratch area, so copying leaves the selection
  // in the visible text alone.
  FMemHide->setParent(page);
  FMemHide->setObjectName("memHide");
  FMemHide->hide();
  pageLayout->addWidget(FMemInfo);
  pageLayout->addWidget(FMemHide);
  pages->addTab(page, " Info");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  auto* copy = new QPushButton("C&opy", this);
  copy->setObjectName("btnCopy");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);
  resize(520, 360);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(copy, &QPushButton::clicked, this, Guarded([this] { CopyClick(); }));
}

// A failure while collecting the text is reported here and goes no further, so the base handler
// still runs and the window opens, if need be with an empty text.
void TDBInfoDlg::showEvent(QShowEvent* event) {
  try {
    FillInfo();
  } catch (const std::exception& error) {
    HandleUiException(error);
  }
  QDialog::showEvent(event);
}

// Clears first and then returns early when there is no application object or it is of another
// kind, so old text never stays behind.
void TDBInfoDlg::FillInfo() {
  FMemInfo->clear();
  if (!app::TApp::HasInstance()) return;
  auto* application = dynamic_cast<app::TDBConvertApp*>(&app::TApp::Instance());
  if (application == nullptr) return;
  QStringList lines;
  // A side with no information drops out together with its header; otherwise the header, the text
  // and an empty line are added. CR LF pairs become single line feeds, so "a\r\nb" shows as two
  // lines.
  const auto add = [&](const char* header, const std::string& info) {
    if (info.empty()) return;
    lines << header << Q(info).replace("\r\n", "\n") << "";
  };
  add("[Source DB]", application->GetSourceDBInfo());
  add("[Target DB]", application->GetTargetDBInfo());
  FMemInfo->setPlainText(lines.join("\n"));
}

void TDBInfoDlg::CopyClick() {
  FMemHide->clear();
  FMemHide->setPlainText(FMemInfo->toPlainText());
  FMemHide->selectAll();
  Dialogs().SetClipboardText(FMemHide->toPlainText().toStdString());
}

TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent) {}

void TVersionLabel::SetMask(const std::string& mask) {
  if (mask == FMask) return;
  FMask = mask;
  UpdateCaption();
}

// The name is compared without regard to case. The test for an empty caption lets the first call
// through even when the given name equals the still empty FFileName.
void TVersionLabel::SetFileName(const std::string& fileName) {
  if (QString::compare(Q(fileName), Q(FFileName), Qt::CaseInsensitive) == 0 && !text().isEmpty())
    return;
  // The running program shows its own version, whatever file was named.
  FFileName = platform::ExecutablePath();
  UpdateCaption();
}

// Puts major, minor, release and build in place of the "%s" marks from left to right. With parts
// 1, 2, 3 and 4, "Version %s.%s (Release %s Build %s)" gives "Version 1.2 (Release 3 Build 4)".
std::string TVersionLabel::FormatVersion(const std::string& mask, const std::string& version) {
  const foundation::TFileVersionParts parts = foundation::SplitFileVersion(version);
  const std::string values[] = {parts.Major, parts.Minor, parts.Release, parts.Build};
  std::string out;
  std::size_t next = 0;
  for (std::size_t index = 0; index < mask.size(); ++index) {
    // A "%" at the end of the mask or before another letter is copied as it stands. A fifth "%s"
    // is swallowed and adds nothing, since only four values exist.
    if (mask[index] == '%' && index + 1 < mask.size() && mask[index + 1] == 's') {
      if (next < 4) out += values[next++];
      ++index;
    } else {
      out += mask[index];
    }
  }
  return out;
}

void TVersionLabel::UpdateCaption() {
  setText(Q(FormatVersion(FMask, foundation::GetFileVersion(FFileName))));
}

std::string MakerNotice() {
  // The closing year is read at each call, so a clock in 2030 gives "2009-2030".
  return "Copyright (C) 2009-" + std::to_string(platform::NowLocal().Year) +
         " Tarvolin. All rights reserved.";
}

TAboutBox::TAboutBox(QWidget* parent, const std::string& productName, const std::string& notice,
                     const std::string& comments, const std::string& hyperType,
                     const std::string& hyperLink)
    : QDialog(parent),
      FHyperType(new QLabel(Q(hyperType), this)),
      FHyperLink(new TClickLabel(Q(hyperLink), this)) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  auto* icon = new QLabel(this);
  icon->setObjectName("ProgramIcon");
  icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  auto* product = new QLabel(Q(productName + " (" + foundation::GetAppArch() + ")"), this);
  product->setObjectName("ProductName");
  QFont bold = product->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  product->setFont(bold);
  auto* copyright = new QLabel(Q(notice), this);
  copyright->setObjectName("Copyright");
  auto* commentLabel = new QLabel(Q(comments), this);
  commentLabel->setObjectName("Comments");
  commentLabel->setWordWrap(true);
  auto* version = new TVersionLabel(this);
  version->setObjectName("VersionLabel1");
  // The label has no caption until this call, which makes it read the version and apply its
  // default mask.
  version->SetFileName(platform::ExecutablePath());
  FHyperType->setObjectName("HyperType");
  FHyperLink->setObjectName("HyperLink1");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(version);
  texts->addWidget(copyright);
  texts->addWidget(commentLabel);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(FHyperType);
  linkRow->addWidget(FHyperLink);
  linkRow->addStretch(1);
  texts->addLayout(linkRow);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addWidget(icon, 0, Qt::AlignTop);
  panelLayout->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
  FHyperLink->OnClick = Guarded([this] { HyperLinkClick(); });
}

// The link's kind is told by the exact label text, colon included: "Homepage:" opens the text as
// it is, "Support:" opens it as a mail address, and with other labels a click does nothing.
// Whoever builds the box must pass these same words.
void TAboutBox::HyperLinkClick() {
  if (FHyperType->text() == "Homepage:")
    Dialogs().ShellOpen(FHyperLink->text().toStdString());
  else if (FHyperType->text() == "Support:")
    Dialogs().ShellOpen("mailto:" + FHyperLink->text().toStdString());
}

}  // namespace ui
