/*
 * Lets the members of a group, each on its own thread, join their segment runs and later their
 * re-tag runs into shared ffmpeg commands. A member puts its request in its seat and waits; the
 * thread that brings a round's absent count to zero does the shared work with the mutex released,
 * stores the outcomes in the seats and wakes the rest. A member that gets no usable outcome runs
 * its own command, one at a time across the group. Each member has to enter or leave both rounds,
 * or the others wait for it forever.
 */
#include "tools/tool_runs.h"
#include "tools/shared_fallback.h"

#include "common/error.h"
#include "outputs/temporary_outputs.h"
#include "platform/paths.h"
#include "tools/batched_split.h"
#include "tools/run_inputs.h"
#include "tools/run_packing.h"
#include "tools/runner.h"
#include "tools/whole_pieces.h"

#include <utility>

// The segment runs and re-tag runs that the files of a group share.
namespace mirdavel::tools {

using platform::absolute_media_path;
using platform::parent_folder;

// One member's requests and outcomes. A round's state goes from Absent to Left, or from Absent
// through Waiting to Settled, and does not go back. The member fills in its request before it
// waits; while it waits, the thread running the round may read and write the seat without the
// mutex, and the member reads the outcome only once it is Settled.
struct SegmentRunGroup::Seat {
    enum class State { Absent, Waiting, Left, Settled };
    // Where the member stands in each round.
    State state[ROUNDS] = {State::Absent, State::Absent};
    // Borrowed from the member's call, which stays blocked while the round uses it.
    const Runner *runner = nullptr;
    std::optional<SegmentSet> set;
    // After the shared run: the member's own pieces, or the failure all
    // members of its run end with (a stop at once), or neither (alone).
    std::optional<FinishedRun> pieces;
    std::exception_ptr stopped;
    // The silence limit ended the shared run: told by its first member.
    std::exception_ptr silent;
    // How many outputs the silent run had, for the message about it.
    std::size_t silent_outputs = 0;
    bool dry = false;
    // The re-tag round's the same way.
    std::vector<RetagPiece> retag;
    bool retagged = false;
    std::exception_ptr retag_stopped;
};

SegmentRunGroup::SegmentRunGroup(std::size_t members, int max_chars)
    : m_seats(members), m_meetings{{members, false}, {members, false}}, m_max_chars(max_chars)
{
}

// Defined here because destroying the seats needs the complete Seat type.
SegmentRunGroup::~SegmentRunGroup() = default;

void SegmentRunGroup::leave(std::size_t member)
{
    // The caller may be the last one awaited. It then runs the shared command for the others on
    // its own thread before this returns.
    std::unique_lock lock(m_mutex);
    leave_round(lock, member, SEGMENTS);
    leave_round(lock, member, RETAGS);
}

void SegmentRunGroup::leave_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round)
{
    Seat::State &state = m_seats[member].state[round];
    // Counts a member out of a round just once, so leaving twice, or after taking part, changes
    // nothing.
    if (state != Seat::State::Absent)
        return;
    state = Seat::State::Left;
    --m_meetings[round].absent;
    run_when_all_here(lock, round);
}

void SegmentRunGroup::wait_in_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round)
{
    Seat::State &state = m_seats[member].state[round];
    // Set before the count drops, because run_when_all_here picks its members by this state.
    state = Seat::State::Waiting;
    --m_meetings[round].absent;
    run_when_all_here(lock, round);
    // Both rounds share this condition variable, so a wake-up may be meant for the other one and
    // each member checks its own state. The thread that ran the round finds itself Settled and
    // does not sleep.
    m_settled.wait(lock, [&state] { return state == Seat::State::Settled; });
}

void SegmentRunGroup::run_when_all_here(std::unique_lock<std::mutex> &lock, Round round)
{
    Meeting &meeting = m_meetings[round];
    if (meeting.absent > 0 || meeting.ran)
        return;
    // Set before the mutex is released, so that no other thread starts the same round again.
    meeting.ran = true;
    std::vector<std::size_t> waiting;
    for (std::size_t k = 0; k < m_seats.size(); ++k) {
        if (m_seats[k].state[round] == Seat::State::Waiting)
            waiting.push_back(k);
    }
    // An ffmpeg run can take long, and members still need the mutex to enter or leave the other
    // round. The seats in use stay stable, as their owners are waiting.
    lock.unlock();
    // A member alone runs its own command, as it would outside a group.
    if (waiting.size() > 1) {
        if (round == SEGMENTS)
            run_shared(waiting);
        else
            retag_shared(waiting);
    }
    lock.lock();
    for (const std::size_t k : waiting)
        m_seats[k].state[round] = Seat::State::Settled;
    m_settled.notify_all();
}

void SegmentRunGroup::retag_shared(const std::vector<std::size_t> &members)
{
    // Whole members to a run, as long as their pieces fit one.
    std::vector<std::vector<std::size_t>> runs(1);
    std::vector<RetagPiece> held;
    for (const std::size_t k : members) {
        const std::vector<RetagPiece> &own = m_seats[k].retag;
        std::vector<RetagPiece> joined = held;
        joined.insert(joined.end(), own.begin(), own.end());
        // Adding a member must not make the joined pieces need a second run. If a run held ten
        // pieces, members with 4, 5 and 3 would form one run of the first two and another of the
        // third. The test for an empty run lets an oversized member take a place of its own.
        if (!runs.back().empty() && retag_runs(joined, m_max_chars).size() > 1) {
            runs.emplace_back();
            joined = own;
        }
        runs.back().push_back(k);
        held = std::move(joined);
    }
    for (const std::vector<std::size_t> &run : runs) {
        std::vector<RetagPiece> pieces;
        for (const std::size_t k : run)
            pieces.insert(pieces.end(), m_seats[k].retag.begin(), m_seats[k].retag.end());
        // A member with more pieces than a run holds runs its own.
        if (run.size() < 2 || retag_runs(pieces, m_max_chars).size() > 1)
            continue;
        try {
            run_ffmpeg_retag(*m_seats[run.front()].runner, pieces);
            for (const std::size_t k : run)
                m_seats[k].retagged = true;
        } catch (const EndedByStop &) {
            // Kept for each member to rethrow on its own thread; without it they would take the
            // missing result for a failure and start again alone.
            for (const std::size_t k : run)
                m_seats[k].retag_stopped = std::current_exception();
        } catch (const Error &) {
            // Which file failed, and why, only its own run tells.
        }
    }
}

void SegmentRunGroup::retag(std::size_t member, const Runner &runner, const std::vector<RetagPiece> &pieces)
{
    const auto alone = [&] {
        // Held for the whole run, so that members falling back at the same time go one after
        // another.
        std::lock_guard one_at_a_time(m_alone);
        run_ffmpeg_retags(runner, pieces, m_max_chars);
    };
    std::unique_lock lock(m_mutex);
    Seat &seat = m_seats[member];
    // This member has already left the round or been through it, so it cannot wait there again.
    if (seat.state[RETAGS] != Seat::State::Absent) {
        lock.unlock();
        alone();
        return;
    }
    seat.runner = &runner;
    seat.retag = pieces;
    wait_in_round(lock, member, RETAGS);
    // Copied under the mutex and acted on after its release, so that a run alone does not block
    // the group.
    const std::exception_ptr stopped = seat.retag_stopped;
    const bool retagged = seat.retagged;
    lock.unlock();
    if (stopped)
        std::rethrow_exception(stopped);
    if (!retagged)
        alone();
}

void SegmentRunGroup::run_shared(const std::vector<std::size_t> &members)
{
    QString ffmpeg;
    try {
        ffmpeg = find_ffmpeg();
    } catch (const Error &) {
        // Each member's own run says so.
        return;
    }
    // The runs in their order, each within the command's length.
    const qsizetype empty = command_chars(shared_segment_command(ffmpeg, {}));
    std::vector<std::vector<std::size_t>> runs;
    std::size_t next = 0;
    // The limit on items is the number of members itself, so only the command's length splits
    // them.
    for (const std::size_t size : pack_runs(
             members.size(), members.size(), m_max_chars, empty + TOOL_AND_REPORT,
             [&](std::size_t i) {
                 // Its pattern and its list, each under a temporary name.
                 return command_chars(shared_segment_command(ffmpeg, {*m_seats[members[i]].set})) - empty
                     + 2 * (outputs::temporary_name_overhead() + 8) + 60;
             },
             [](std::size_t) { return false; })) {
        // Turns sizes into slices of the member list: sizes 2 and 1 over members 0, 3 and 4 give
        // {0, 3} and {4}.
        runs.emplace_back(members.begin() + static_cast<std::ptrdiff_t>(next),
                          members.begin() + static_cast<std::ptrdiff_t>(next + size));
        next += size;
    }
    for (const std::vector<std::size_t> &run : runs) {
        if (run.size() < 2)
            continue;
        std::vector<SegmentSet> sets;
        QStringList patterns;
        // One runner has to carry the shared command, and the first member's does.
        const Runner &runner = *m_seats[run.front()].runner;
        try {
            for (const std::size_t k : run) {
                sets.push_back(*m_seats[k].set);
                patterns << sets.back().out_pattern;
                runner.make_dirs(parent_folder(sets.back().out_pattern));
            }
            FinishedRun shared = runner.run_ffmpeg(shared_segment_command(ffmpeg, sets),
                                                   RunOutputs::segment_sets(patterns));
            // A dry run has already shown the shared command. The mark makes each member return 0
            // instead of showing its own as well.
            if (!shared.report().known) {
                for (const std::size_t k : run)
                    m_seats[k].dry = true;
                continue;
            }
            // Each member gets its own part to check and commit on its own thread. One for which
            // no part came back keeps none and runs alone.
            std::vector<FinishedRun> own = shared.split_sets();
            for (std::size_t i = 0; i < run.size() && i < own.size(); ++i)
                m_seats[run[i]].pieces.emplace(std::move(own[i]));
        } catch (const EndedByStop &) {
            for (const std::size_t k : run)
                m_seats[k].stopped = std::current_exception();
        } catch (const ToolSilent &) {
            // Only the first seat holds the silence, so it is told once for the run; the other
            // members just find no pieces.
            m_seats[run.front()].silent = std::current_exception();
            m_seats[run.front()].silent_outputs = run.size();
        } catch (const Error &) {
            // Which file failed, and why, only its own run tells.
        }
    }
}

std::int64_t SegmentRunGroup::run_fixed_time(std::size_t member, const Runner &runner, const CopySource &src,
                                             const QString &out_pattern, double seg_time, double ss,
                                             std::optional<double> to_time, std::vector<ListedPiece> *listed,
                                             EndOfSource *end, const MediaClock &clock, const StopToken &stop,
                                             Reporter *reporter)
{
    const auto alone = [&] {
        std::lock_guard one_at_a_time(m_alone);
        return run_ffmpeg_segment_fixed_time(runner, src, out_pattern, seg_time, ss, to_time, 1, listed, end,
                                             clock);
    };
    std::unique_lock lock(m_mutex);
    Seat &seat = m_seats[member];
    // A SegmentSet has no start position, so a run that starts later in the source cannot be
    // shared. The member leaves before its own run, or the others would wait through all of it,
    // and the mutex is released first because leave() locks it again.
    if (seat.state[SEGMENTS] != Seat::State::Absent || ss > 0.0) {
        lock.unlock();
        leave(member);
        return alone();
    }
    seat.runner = &runner;
    seat.set = SegmentSet{absolute_source(src), absolute_media_path(out_pattern), seg_time, to_time};
    wait_in_round(lock, member, SEGMENTS);
    // Moved out of the seat, so that this call owns the run and not the group.
    std::optional<FinishedRun> pieces = std::exchange(seat.pieces, std::nullopt);
    const std::exception_ptr stopped = seat.stopped;
    const std::exception_ptr silent = seat.silent;
    const std::size_t silent_outputs = seat.silent_outputs;
    const bool dry = seat.dry;
    lock.unlock();
    if (stopped)
        std::rethrow_exception(stopped);
    if (dry)
        return 0;
    if (pieces && shows_whole_pieces(*pieces))
        return commit_segments(std::move(*pieces), std::nullopt, 0.0, listed, end);
    pieces.reset();
    // The first member tells of its run's whole group; each then runs its
    // own, as any shared run's items do, unless a stop came.
    tell_silent_shared_run(reporter, silent, silent_outputs);
    // Without this check a stop that came during the shared run would still be followed by a new
    // run.
    if (stop.stop_requested())
        throw EndedByStop(QString());
    return alone();
}

std::int64_t SegmentRunSeat::run_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                            double seg_time, double ss, std::optional<double> to_time,
                                            std::vector<ListedPiece> *listed, EndOfSource *end,
                                            const MediaClock &clock, const StopToken &stop,
                                            Reporter *reporter) const
{
    // Without a group there is nobody to wait for, and `stop` and `reporter` serve only the shared
    // path.
    if (!m_group) {
        return run_ffmpeg_segment_fixed_time(runner, src, out_pattern, seg_time, ss, to_time, 1, listed, end,
                                             clock);
    }
    return m_group->run_fixed_time(m_member, runner, src, out_pattern, seg_time, ss, to_time, listed, end, clock,
                                   stop, reporter);
}

void SegmentRunSeat::retag(const Runner &runner, const std::vector<RetagPiece> &pieces) const
{
    if (!m_group) {
        run_ffmpeg_retags(runner, pieces, DEFAULT_MAX_CHARS);
        return;
    }
    m_group->retag(m_member, runner, pieces);
}

void SegmentRunSeat::leave() const
{
    if (m_group)
        m_group->leave(m_member);
}

} // namespace mirdavel::tools
