/*
 * Couples the two check boxes of the cutting mode and decides when a notice about fast mode
 * appears. A click on the precise box leads to _apply_mode_controls_state, which rewrites the fast
 * box and the encoder inputs; a change of the fast box leads to _on_fast_mode_toggle, which may
 * ask and untick it again. Both notices share a session flag and a stored suppression, but only
 * the pre-run check tests the session flag before asking.
 */
#include "ui/mode_interlock.h"

#include "settings/settings_manager.h"
#include "ui/notice_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace mirdavel::ui {

// Only marked for translation here and translated when shown; the context "Window" must be the
// same in both places, or the lookup falls back to this text.
const char FASTMODE_TOGGLE_MESSAGE[] = QT_TRANSLATE_NOOP("Window",
    "极速模式会使用 ffmpeg 的 segment 方式快速切段。\n"
    "对视频来说通常会按关键帧切分，因此切点可能与设定秒数存在偏差。\n"
    "\n"
    "若你遇到：切点不准 / 片段开头花屏 / 个别片段打不开：\n"
    "1) 关闭极速模式，改用普通模式；或\n"
    "2) 启用‘精确模式（重编码）’获得更准确切点（速度更慢，输出为 mp4/m4a）。");

const char FASTMODE_PRERUN_MESSAGE[] = QT_TRANSLATE_NOOP("Window",
    "当前已开启极速模式。\n"
    "对视频来说，极速模式通常按关键帧切分，切点可能与设定秒数存在偏差。\n"
    "\n"
    "若遇到切点不准/片段异常，请关闭极速模式改用普通模式，或启用‘精确模式（重编码）’。");

ModeInterlock::ModeInterlock(ModeControls controls, settings::SettingsManager &settings,
                             QWidget *dialog_parent, QObject *parent)
    : QObject(parent), m_controls(std::move(controls)), m_settings(settings),
      m_dialog_parent(dialog_parent)
{
    // Only the user changes precise mode, so a click is the change to follow.
    connect(m_controls.precise_mode_chk, &QCheckBox::clicked, this,
            [this] { _apply_mode_controls_state(); });
    // toggled also fires for writes by code, which is why _set_fast_mode_internal raises a flag.
    connect(m_controls.fast_mode_chk, &QCheckBox::toggled, this, [this] { _on_fast_mode_toggle(); });
    _apply_mode_controls_state();
}

void ModeInterlock::_apply_mode_controls_state()
{
    QCheckBox *const precise_box = m_controls.precise_mode_chk;
    QCheckBox *const fast_box = m_controls.fast_mode_chk;
    const bool precise = precise_box && precise_box->isChecked();
    if (fast_box) {
        if (precise) {
            if (fast_box->isChecked())
                _set_fast_mode_internal(0);
            fast_box->setEnabled(false);
        } else {
            fast_box->setEnabled(true);
        }
    }
    for (QWidget *input : m_controls.encoder_inputs) {
        if (input)
            input->setEnabled(precise);
    }
}

void ModeInterlock::_set_fast_mode_internal(int value)
{
    // Slots run inside setChecked, so the flag is up just while the toggle handler could react.
    // Other slots on the signal, such as the one bind_params connects, still run and store the new
    // value.
    _internal_fastmode_set = true;
    m_controls.fast_mode_chk->setChecked(value != 0);
    _internal_fastmode_set = false;
}

void ModeInterlock::_on_fast_mode_toggle()
{
    if (_internal_fastmode_set)
        return;
    if (m_controls.precise_mode_chk && m_controls.precise_mode_chk->isChecked())
        return;
    if (!m_controls.fast_mode_chk->isChecked())
        return;
    if (m_settings.get_bool(settings::SUPPRESS_FASTMODE_TIP))
        return;
    const NoticeAnswer answer = _show_one_time_tip_dialog(
        m_dialog_parent, QCoreApplication::translate("Window", "极速模式提示"), QCoreApplication::translate("Window", FASTMODE_TOGGLE_MESSAGE),
        QCoreApplication::translate("Window", "继续启用"), QCoreApplication::translate("Window", "取消"));
    // Set for either answer: the pre-run check then passes at its first test, while ticking the
    // box again still asks.
    _fastmode_tip_shown_session = true;
    // Cancel unticks the box and drops the "不再提示" choice.
    if (!answer.ok) {
        _set_fast_mode_internal(0);
        return;
    }
    if (answer.dont_show_again)
        m_settings.set_bool(settings::SUPPRESS_FASTMODE_TIP, true);
}

bool ModeInterlock::_ensure_fastmode_tip_before_run()
{
    if (_fastmode_tip_shown_session)
        return true;
    if (m_controls.precise_mode_chk->isChecked() || !m_controls.fast_mode_chk->isChecked())
        return true;
    if (m_settings.get_bool(settings::SUPPRESS_FASTMODE_TIP))
        return true;
    const NoticeAnswer answer = _show_one_time_tip_dialog(
        m_dialog_parent, QCoreApplication::translate("Window", "极速模式提示"), QCoreApplication::translate("Window", FASTMODE_PRERUN_MESSAGE),
        QCoreApplication::translate("Window", "继续开始"), QCoreApplication::translate("Window", "取消"));
    _fastmode_tip_shown_session = true;
    // A refusal stops this start only; the session flag lets the next one through.
    if (!answer.ok)
        return false;
    if (answer.dont_show_again)
        m_settings.set_bool(settings::SUPPRESS_FASTMODE_TIP, true);
    return true;
}

} // namespace mirdavel::ui
